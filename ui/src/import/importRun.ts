// One import run: the conversion and detection beside the progress timer. The review is handed
// over once both the bar has reached 100 and the detection result is in; a failure stops the
// timer and hands over nothing.
import { convertManuscript } from './convert'
import type { ConvertedManuscript } from './convert'
import { detectChapters } from './detect'
import type { DetectedChapter } from './detect'
import { PROGRESS_TICK_MS, importProgressLabel, nextProgress } from './review'

export interface ImportRunHooks {
  progress(value: number, label: string): void
  // The document's own title and author (empty where it gives none) come with the pieces.
  finished(detected: DetectedChapter[], properties: { title: string; author: string }): void
  failed(error: unknown): void
}

export interface ImportRunDeps {
  convert(file: Blob, signal: AbortSignal): Promise<ConvertedManuscript>
  detect(html: string): DetectedChapter[]
}

const defaultDeps: ImportRunDeps = { convert: (f, signal) => convertManuscript(f, { signal }), detect: detectChapters }

// Starts the run; the returned function abandons it (its timer stops, its result is dropped).
export function startImportRun(file: Blob, hooks: ImportRunHooks, deps: ImportRunDeps = defaultDeps): () => void {
  let progress = 0
  let detected: DetectedChapter[] | null = null
  let properties = { title: '', author: '' }
  let over = false
  const abandon = new AbortController()
  hooks.progress(progress, importProgressLabel(progress))

  const timer = setInterval(() => {
    if (over) return
    progress = nextProgress(progress, detected !== null)
    hooks.progress(progress, importProgressLabel(progress))
    if (progress >= 100) {
      over = true
      clearInterval(timer)
      hooks.finished(detected as DetectedChapter[], properties)
    }
  }, PROGRESS_TICK_MS)

  deps
    .convert(file, abandon.signal)
    .then((converted) => {
      if (over) return
      properties = { title: converted.title, author: converted.author }
      detected = deps.detect(converted.html)
    })
    .catch((error) => {
      if (over) return
      over = true
      clearInterval(timer)
      hooks.failed(error)
    })

  return () => {
    over = true
    clearInterval(timer)
    abandon.abort()
  }
}
