// The state of the description dialog. It lives as long as the application: closing the dialog
// keeps it, and an answer that arrives while the dialog is closed lands here all the same.
import { create } from 'zustand'
import { htmlToPlainText, sanitizeDescriptionHtml } from '../panels/description'
import { useProjectStore } from '../stores/projectStore'
import { callAssistant } from './client'
import { flashSavedThenClose, shortenPass } from './flowSupport'
import { sampleManuscript } from './manuscript'
import {
  defaultToneForGenre,
  descriptionLengths,
  descriptionPrompt,
  descriptionShortenMessage,
  descriptionShortenSystemPrompt,
  descriptionSystemPrompt,
  kShortManuscriptWords,
} from './prompts'
import type { DescriptionLength, DescriptionTone } from './prompts'

export { kCopyFlashMs, kSaveFlashMs } from './flowSupport'

export type DescriptionPhase = 'configure' | 'short-confirm' | 'generating' | 'result' | 'error'

export interface DescriptionFlow {
  phase: DescriptionPhase
  tone: DescriptionTone
  length: DescriptionLength
  html: string
  editing: boolean
  truncated: boolean
  error: string
  shortening: boolean
  saved: boolean
  // The live body words of the last sample that asked for confirmation.
  shortWords: number
  opened(genre: string | null | undefined): void
  setTone(tone: DescriptionTone): void
  setLength(length: DescriptionLength): void
  generate(force: boolean): Promise<void>
  shorten(): Promise<void>
  setEditing(editing: boolean, shownHtml?: string): void
  regenerate(): void
  back(): void
  save(shownHtml: string): void
}

export const emptyDescriptionMessage = 'Folivri returned an empty description. Try regenerating.'

export const plainLength = (html: string): number => htmlToPlainText(html).length

const initial = {
  phase: 'configure' as DescriptionPhase,
  tone: 'compelling' as DescriptionTone,
  length: 'medium' as DescriptionLength,
  html: '',
  editing: false,
  truncated: false,
  error: '',
  shortening: false,
  saved: false,
  shortWords: 0,
}

export const useDescriptionFlow = create<DescriptionFlow>()((set, get) => ({
  ...initial,
  opened: (genre) => set({ tone: defaultToneForGenre(genre) }),
  setTone: (tone) => set({ tone }),
  setLength: (length) => set({ length }),

  generate: async (force) => {
    const sample = sampleManuscript()
    if (!force && sample.totalWords < kShortManuscriptWords) {
      set({ phase: 'short-confirm', shortWords: sample.totalWords })
      return
    }
    set({ phase: 'generating', error: '', truncated: sample.truncated })
    const { metadata, projectSettings } = useProjectStore.getState()
    const { tone, length } = get()
    const chosen = descriptionLengths.find((l) => l.id === length) ?? descriptionLengths[1]
    const reply = await callAssistant({
      systemPrompt: descriptionSystemPrompt,
      userMessage: descriptionPrompt(metadata.title, metadata.author, projectSettings.genre, sample.text, tone, chosen.words, chosen.charLimit),
      maxTokens: 2048,
      feature: 'description',
    })
    if (reply.error) {
      set({ phase: 'error', error: reply.error })
      return
    }
    const html = sanitizeDescriptionHtml(reply.content)
    if (!html.trim()) {
      set({ phase: 'error', error: emptyDescriptionMessage })
      return
    }
    set({ html, editing: false, phase: 'result' })
  },

  shorten: async () => {
    const current = get().html
    if (!current) return
    set({ shortening: true })
    const html = await shortenPass(
      { systemPrompt: descriptionShortenSystemPrompt, userMessage: descriptionShortenMessage(current), maxTokens: 2048, feature: 'description-shorten' },
      sanitizeDescriptionHtml,
    )
    set(html === null ? { shortening: false } : { shortening: false, html, editing: false })
  },

  setEditing: (editing, shownHtml) => {
    if (!editing && get().editing && shownHtml !== undefined) set({ html: sanitizeDescriptionHtml(shownHtml) })
    set({ editing })
  },
  regenerate: () => set({ editing: false, phase: 'configure' }),
  back: () => set({ phase: 'configure' }),

  save: (shownHtml) => {
    const html = sanitizeDescriptionHtml(shownHtml)
    useProjectStore.getState().updateMetadata({ description: html })
    set({ html })
    flashSavedThenClose(set)
  },
}))

export function resetDescriptionFlow(): void {
  useDescriptionFlow.setState(initial)
}
