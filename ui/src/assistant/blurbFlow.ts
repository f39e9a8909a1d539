// The state of the blurb dialog; like every assistant dialog it outlives closing.
import { create } from 'zustand'
import { useProjectStore } from '../stores/projectStore'
import { callAssistant } from './client'
import { flashSavedThenClose, shortenPass } from './flowSupport'
import { manuscriptOpening } from './manuscript'
import { blurbPrompt, blurbShortenMessage, blurbShortenSystemPrompt, blurbSystemPrompt, cleanBlurbReply, kShortManuscriptWords } from './prompts'

export type BlurbPhase = 'intro' | 'short-confirm' | 'generating' | 'result' | 'error'

export interface BlurbFlow {
  phase: BlurbPhase
  blurb: string
  editing: boolean
  draft: string
  error: string
  shortening: boolean
  saved: boolean
  shortWords: number
  generate(force: boolean): Promise<void>
  shorten(): Promise<void>
  startEditing(): void
  setDraft(text: string): void
  stopEditing(): void
  regenerate(): Promise<void>
  back(): void
  save(): void
}

export const emptyBlurbMessage = 'Folivri returned an empty blurb. Try regenerating.'

const initial = {
  phase: 'intro' as BlurbPhase,
  blurb: '',
  editing: false,
  draft: '',
  error: '',
  shortening: false,
  saved: false,
  shortWords: 0,
}

export const useBlurbFlow = create<BlurbFlow>()((set, get) => ({
  ...initial,

  generate: async (force) => {
    const sample = manuscriptOpening()
    if (!force && sample.totalWords < kShortManuscriptWords) {
      set({ phase: 'short-confirm', shortWords: sample.totalWords })
      return
    }
    set({ phase: 'generating', error: '' })
    const { metadata, projectSettings } = useProjectStore.getState()
    const reply = await callAssistant({
      systemPrompt: blurbSystemPrompt,
      userMessage: blurbPrompt(metadata.title, metadata.author, projectSettings.genre, metadata.description ?? '', sample.text),
      maxTokens: 512,
      feature: 'blurb',
    })
    if (reply.error) {
      set({ phase: 'error', error: reply.error })
      return
    }
    const blurb = cleanBlurbReply(reply.content)
    if (!blurb) {
      set({ phase: 'error', error: emptyBlurbMessage })
      return
    }
    set({ blurb, editing: false, phase: 'result' })
  },

  shorten: async () => {
    const current = get().blurb
    if (!current) return
    set({ shortening: true })
    const blurb = await shortenPass(
      { systemPrompt: blurbShortenSystemPrompt, userMessage: blurbShortenMessage(current), maxTokens: 512, feature: 'blurb-shorten' },
      cleanBlurbReply,
    )
    set(blurb === null ? { shortening: false } : { shortening: false, blurb, editing: false })
  },

  startEditing: () => set({ editing: true, draft: get().blurb }),
  setDraft: (draft) => set({ draft }),
  stopEditing: () => set({ editing: false, blurb: get().draft }),
  regenerate: () => {
    set({ editing: false })
    return get().generate(true)
  },
  back: () => set({ phase: 'intro' }),

  save: () => {
    const { editing, draft, blurb } = get()
    const text = editing ? draft : blurb
    useProjectStore.getState().updateMetadata({ backCoverBlurb: text })
    if (editing) set({ blurb: text })
    flashSavedThenClose(set)
  },
}))

export function resetBlurbFlow(): void {
  useBlurbFlow.setState(initial)
}
