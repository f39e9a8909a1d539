// One import run: the conversion and detection beside the progress timer. The review is handed
// over once both the bar has reached 100 and the detection result is in; a failure stops the
// timer and hands over nothing.
import { convertManuscript } from './convert'
import { detectChapters } from './detect'
import type { DetectedChapter } from './detect'
import { PROGRESS_TICK_MS, importProgressLabel, nextProgress } from './review'

export interface ImportRunHooks {
  progress(value: number, label: string): void
  finished(detected: DetectedChapter[]): void
  failed(error: unknown): void
}

export interface ImportRunDeps {
  convert(file: Blob): Promise<string>
  detect(html: string): DetectedChapter[]
}

const defaultDeps: ImportRunDeps = { convert: (f) => convertManuscript(f), detect: detectChapters }

// Starts the run; the returned function abandons it (its timer stops, its result is dropped).
export function startImportRun(file: Blob, hooks: ImportRunHooks, deps: ImportRunDeps = defaultDeps): () => void {
  let progress = 0
  let detected: DetectedChapter[] | null = null
  let over = false
  hooks.progress(progress, importProgressLabel(progress))

  const timer = setInterval(() => {
    if (over) return
    progress = nextProgress(progress, detected !== null)
    hooks.progress(progress, importProgressLabel(progress))
    if (progress >= 100) {
      over = true
      clearInterval(timer)
      hooks.finished(detected as DetectedChapter[])
    }
  }, PROGRESS_TICK_MS)

  deps
    .convert(file)
    .then((html) => {
      if (!over) detected = deps.detect(html)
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
  }
}
