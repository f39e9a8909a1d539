// The import's worker: reads and converts one Word manuscript off the page's thread and answers
// once. The page hands over the file as it was chosen; its bytes are read here.
import { ImportRefusal } from './importRefusal'
import { convertDocxBytes } from './docxConvert'

export type ConvertAnswer =
  | { ok: true; html: string; title: string; author: string }
  | { ok: false; refusal: string | null; error: string }

const post = (answer: ConvertAnswer) => (self as unknown as { postMessage(a: ConvertAnswer): void }).postMessage(answer)

self.onmessage = async (event: MessageEvent<{ file: Blob }>) => {
  try {
    post({ ok: true, ...(await convertDocxBytes(new Uint8Array(await event.data.file.arrayBuffer()))) })
  } catch (e) {
    post({ ok: false, refusal: e instanceof ImportRefusal ? e.message : null, error: String((e as Error)?.message ?? e) })
  }
}
