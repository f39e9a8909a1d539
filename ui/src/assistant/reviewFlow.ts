// The state of the manuscript review dialog; the shown review, the selection and the phase
// outlive closing, and a run that ends while the dialog is closed is shown on reopening.
import { create } from 'zustand'
import { useProjectStore } from '../stores/projectStore'
import { useUiStore } from '../stores/uiStore'
import { askTextFilePath, exportFailureText, saveTextFile } from '../publish/goodreads'
import { callAssistant } from './client'
import { flashSavedThenClose } from './flowSupport'
import { parseJsonReply, sampleManuscript } from './manuscript'
import { kRetryJsonSentence, offeredReviewCategories, reviewProgressLabels, reviewPrompt, reviewSystemPrompt } from './prompts'
import { buildReview, isReviewShape, reviewText, storedReview } from './review'
import type { ManuscriptReview } from './review'

export const kProgressStepMs = 8000
export const kLongWaitMs = 45_000

export type ReviewPhase = 'configure' | 'generating' | 'result' | 'error'

export interface ReviewFlow {
  selected: string[]
  offeredKeys: string[]
  phase: ReviewPhase
  review: ManuscriptReview | null
  truncated: boolean
  error: string
  progressIndex: number
  longWait: boolean
  expanded: number[]
  saved: boolean
  syncOffered(genre: string | null | undefined): void
  toggleCategory(label: string): void
  chosen(): string[]
  opened(): void
  closed(): void
  run(): Promise<void>
  rerun(): void
  back(): void
  toggleExpanded(index: number): void
  save(): void
  exportText(): Promise<void>
  openChapter(title: string): void
}

export const unprocessableReviewMessage = "The review couldn't be processed. Please try again."
export const chapterMissingMessage = 'Chapter not found — it may have been renamed or removed.'

let progressTimer: ReturnType<typeof setInterval> | undefined
let longWaitTimer: ReturnType<typeof setTimeout> | undefined
function stopTimers(): void {
  clearInterval(progressTimer)
  clearTimeout(longWaitTimer)
  progressTimer = undefined
  longWaitTimer = undefined
}

const sameTitle = (a: string, b: string): boolean => a.trim().toLowerCase() === b.trim().toLowerCase()

// The first chapter that is not trashed and carries this title, of any type.
export function chapterForTitle(title: string): string | null {
  if (!title.trim()) return null
  return useProjectStore.getState().chapters.find((c) => !c.trashed && sameTitle(c.title, title))?.id ?? null
}

const initial = {
  selected: [] as string[],
  offeredKeys: [] as string[],
  phase: 'configure' as ReviewPhase,
  review: null as ManuscriptReview | null,
  truncated: false,
  error: '',
  progressIndex: 0,
  longWait: false,
  expanded: [] as number[],
  saved: false,
}

export const useReviewFlow = create<ReviewFlow>()((set, get) => ({
  ...initial,

  // When the offered list changes, every offered key that is not selected becomes selected.
  syncOffered: (genre) => {
    const offered = offeredReviewCategories(genre).map((c) => c.label)
    const { offeredKeys, selected } = get()
    if (offered.join('\n') === offeredKeys.join('\n')) return
    set({ offeredKeys: offered, selected: [...selected, ...offered.filter((k) => !selected.includes(k))] })
  },
  toggleCategory: (label) => {
    const selected = get().selected
    set({ selected: selected.includes(label) ? selected.filter((k) => k !== label) : [...selected, label] })
  },
  chosen: () => get().offeredKeys.filter((k) => get().selected.includes(k)),

  opened: () => {
    if (get().phase !== 'configure') return
    const saved = storedReview(useProjectStore.getState().metadata.aiReview)
    if (saved) set({ review: saved, phase: 'result' })
  },
  closed: () => set({ progressIndex: 0, longWait: false }),

  run: async () => {
    const categories = get().chosen()
    if (categories.length === 0) return
    set({ phase: 'generating', error: '', progressIndex: 0, longWait: false, expanded: [] })
    stopTimers()
    progressTimer = setInterval(() => set({ progressIndex: (get().progressIndex + 1) % reviewProgressLabels.length }), kProgressStepMs)
    longWaitTimer = setTimeout(() => set({ longWait: true }), kLongWaitMs)
    const sample = sampleManuscript()
    set({ truncated: sample.truncated })
    const { metadata, projectSettings } = useProjectStore.getState()
    const genre = projectSettings.genre
    const message = reviewPrompt(metadata.title, genre, categories, sample.text)
    const ask = (userMessage: string) =>
      callAssistant({ systemPrompt: reviewSystemPrompt(genre), userMessage, maxTokens: 4096, feature: 'review' })
    const fail = (error: string) => {
      stopTimers()
      set({ phase: 'error', error })
    }
    let reply = await ask(message)
    if (reply.error) return fail(reply.error)
    let parsed = parseJsonReply(reply.content)
    if (!isReviewShape(parsed)) {
      reply = await ask(`${message}\n\n${kRetryJsonSentence}`)
      if (reply.error) return fail(reply.error)
      parsed = parseJsonReply(reply.content)
    }
    if (!isReviewShape(parsed)) return fail(unprocessableReviewMessage)
    stopTimers()
    set({ review: buildReview(parsed), phase: 'result' })
  },

  rerun: () => set({ phase: 'configure' }),
  back: () => set({ phase: 'configure' }),
  toggleExpanded: (index) => {
    const expanded = get().expanded
    set({ expanded: expanded.includes(index) ? expanded.filter((i) => i !== index) : [...expanded, index] })
  },

  save: () => {
    const review = get().review
    if (!review) return
    useProjectStore.getState().updateMetadata({ aiReview: review })
    flashSavedThenClose(set)
  },

  exportText: async () => {
    const review = get().review
    if (!review) return
    const { title, author } = useProjectStore.getState().metadata
    const ui = useUiStore.getState()
    try {
      const path = await askTextFilePath(title || 'Untitled', 'txt', 'review')
      if (!path) return
      await saveTextFile(path, reviewText(review, title, author))
      ui.showToast('Review exported.')
    } catch (error) {
      ui.showToast(exportFailureText(error))
    }
  },

  openChapter: (title) => {
    const id = chapterForTitle(title)
    if (!id) {
      useUiStore.getState().showToast(chapterMissingMessage)
      return
    }
    useProjectStore.getState().setActiveChapter(id)
    useUiStore.getState().closeAiModal()
  },
}))

export function resetReviewFlow(): void {
  stopTimers()
  useReviewFlow.setState(initial)
}
