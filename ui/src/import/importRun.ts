// One import run: the conversion and detection beside the progress timer. The review is handed
// over once both the bar has reached 100 and the detection result is in; a failure stops the
// timer and hands over nothing.
import { convertManuscript } from './convert'
import type { ConvertedManuscript } from './convert'
import { detectManuscriptInSlices } from './detect'
import type { DetectedChapter, DetectedManuscript } from './detect'
import { PROGRESS_TICK_MS, importProgressLabel, nextProgress } from './review'

export interface ImportRunHooks {
  progress(value: number, label: string): void
  // The document's own title, subtitle and author (empty where it gives none) come with the pieces.
  finished(detected: DetectedChapter[], properties: ImportedProperties): void
  failed(error: unknown): void
}

export interface ImportRunDeps {
  convert(file: Blob, signal: AbortSignal): Promise<ConvertedManuscript>
  // Runs on the page in slices, so that the page answers meanwhile; the signal ends it.
  detect(html: string, signal: AbortSignal): DetectedManuscript | Promise<DetectedManuscript>
}

export interface ImportedProperties {
  title: string
  subtitle: string
  author: string
}

const defaultDeps: ImportRunDeps = {
  convert: (f, signal) => convertManuscript(f, { signal }),
  detect: (html, signal) => detectManuscriptInSlices(html, { signal }),
}

// Starts the run; the returned function abandons it (its timer stops, its result is dropped).
export function startImportRun(file: Blob, hooks: ImportRunHooks, deps: ImportRunDeps = defaultDeps): () => void {
  let progress = 0
  let detected: DetectedChapter[] | null = null
  let properties: ImportedProperties = { title: '', subtitle: '', author: '' }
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
    .then(async (converted) => {
      if (over) return
      // The title lines of the manuscript itself win over its core properties, which are often
      // a template's or a machine's.
      const found = await deps.detect(converted.html, abandon.signal)
      if (over) return
      properties = { title: found.title || converted.title, subtitle: found.subtitle, author: found.author || converted.author }
      detected = found.chapters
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
