// Reading a Word manuscript into HTML. The conversion runs in a worker of its own, so that a
// heavy or hostile document never stalls the page; the worker, and the converter it loads, are
// started on the first import only. The page hands the worker the file itself, not its bytes:
// the file is read in the worker, so that the page neither copies a large package piece by piece
// nor holds it in its own memory.
import { ImportRefusal } from './importRefusal'
import type { ConvertedManuscript, DocxConverter } from './docxConvert'
import type { ConvertAnswer } from './convertWorker'

export type { ConvertedManuscript } from './docxConvert'
export { ImportRefusal } from './importRefusal'

export const ONLY_DOCX =
  'Only .docx import is supported in this version. Support for .epub, .odt, .txt, and .md is coming soon.'
export const IMPORT_FAILED = 'This file could not be imported. It may be corrupted or not a valid .docx file.'

export function isImportableFile(name: string): boolean {
  const dot = name.lastIndexOf('.')
  return (dot < 0 ? name : name.slice(dot + 1)).toLowerCase() === 'docx'
}

// What the author is told about a failed import: a refusal says why, anything else is the
// general message.
export const importFailureMessage = (error: unknown): string => (error instanceof ImportRefusal ? error.message : IMPORT_FAILED)

const abandoned = () => new DOMException('the import was abandoned', 'AbortError')

function convertInWorker(file: Blob, signal?: AbortSignal): Promise<ConvertedManuscript> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) return reject(abandoned())
    const worker = new Worker(new URL('./convertWorker.ts', import.meta.url), { type: 'module' })
    const finish = () => {
      worker.terminate()
      signal?.removeEventListener('abort', onAbort)
    }
    const onAbort = () => {
      finish()
      reject(abandoned())
    }
    signal?.addEventListener('abort', onAbort)
    worker.onmessage = (event: MessageEvent<ConvertAnswer>) => {
      finish()
      const a = event.data
      if (a.ok) resolve({ html: a.html, title: a.title, author: a.author })
      else reject(a.refusal !== null ? new ImportRefusal(a.refusal) : new Error(a.error))
    }
    // A worker that cannot start or that dies (out of memory) fails the import, not the page.
    worker.onerror = (event) => {
      event.preventDefault()
      finish()
      reject(new Error(event.message || 'the conversion stopped'))
    }
    worker.postMessage({ file })
  })
}

export interface ConvertOptions {
  // Ends the conversion (the worker is stopped) when the run is abandoned.
  signal?: AbortSignal
  // The converter to use in this thread instead of the worker (tests, and places without workers).
  load?: () => Promise<DocxConverter>
}

export async function convertManuscript(file: Blob, options: ConvertOptions = {}): Promise<ConvertedManuscript> {
  if (options.load || typeof Worker === 'undefined') {
    const { convertDocxBytes } = await import('./docxConvert')
    return convertDocxBytes(new Uint8Array(await file.arrayBuffer()), options.load)
  }
  return convertInWorker(file, options.signal)
}
