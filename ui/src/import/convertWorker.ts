// The import's worker: converts one Word manuscript off the page's thread and answers once.
import { ImportRefusal } from './importRefusal'
import { convertDocxBytes } from './docxConvert'

export type ConvertAnswer =
  | { ok: true; html: string; title: string; author: string }
  | { ok: false; refusal: string | null; error: string }

const post = (answer: ConvertAnswer) => (self as unknown as { postMessage(a: ConvertAnswer): void }).postMessage(answer)

self.onmessage = async (event: MessageEvent<{ bytes: ArrayBuffer }>) => {
  try {
    post({ ok: true, ...(await convertDocxBytes(new Uint8Array(event.data.bytes))) })
  } catch (e) {
    post({ ok: false, refusal: e instanceof ImportRefusal ? e.message : null, error: String((e as Error)?.message ?? e) })
  }
}
