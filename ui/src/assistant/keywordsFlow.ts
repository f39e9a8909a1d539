// The state of the keyword and category dialog; rows, ticks and edits outlive closing.
import { create } from 'zustand'
import { useProjectStore } from '../stores/projectStore'
import { callAssistant } from './client'
import { flashSavedThenClose } from './flowSupport'
import { bodyChapterTitles, manuscriptOpening, parseJsonReply } from './manuscript'
import { keywordsPrompt, keywordsSystemPrompt, kRetryJsonSentence } from './prompts'

export const kKeywordSlots = 7
export const kKeywordAdvisoryLength = 50
export const kCategorySlots = 2

export interface KeywordSuggestion {
  keyword: string
  reasoning: string
  checked: boolean
}

export interface CategorySuggestion {
  bisac: string
  name: string
  reasoning: string
}

export type KeywordsPhase = 'intro' | 'generating' | 'result' | 'error'

export interface KeywordsFlow {
  phase: KeywordsPhase
  rows: KeywordSuggestion[]
  categories: CategorySuggestion[]
  error: string
  saved: boolean
  analyze(): Promise<void>
  toggle(index: number): void
  setKeyword(index: number, text: string): void
  back(): void
  selectedKeywords(): string[]
  save(): void
}

export const unparsableKeywordsMessage = "Folivri's response couldn't be parsed. Please try again."

type Loose = Record<string, unknown>
const asObject = (v: unknown): Loose => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Loose) : {})
const text = (v: unknown): string => (typeof v === 'string' ? v : '')

function isSuggestionShape(value: unknown): value is { keywords: unknown[]; categories: unknown[] } {
  const v = asObject(value)
  return Array.isArray(v.keywords) && Array.isArray(v.categories)
}

const initial = {
  phase: 'intro' as KeywordsPhase,
  rows: [] as KeywordSuggestion[],
  categories: [] as CategorySuggestion[],
  error: '',
  saved: false,
}

export const useKeywordsFlow = create<KeywordsFlow>()((set, get) => ({
  ...initial,

  analyze: async () => {
    set({ phase: 'generating', error: '' })
    const { metadata, projectSettings } = useProjectStore.getState()
    const message = keywordsPrompt(
      metadata.title,
      metadata.author,
      projectSettings.genre,
      metadata.description ?? '',
      bodyChapterTitles(),
      manuscriptOpening(80_000).text,
    )
    const ask = (userMessage: string) =>
      callAssistant({ systemPrompt: keywordsSystemPrompt, userMessage, maxTokens: 2048, feature: 'keywords' })
    let reply = await ask(message)
    if (reply.error) {
      set({ phase: 'error', error: reply.error })
      return
    }
    let parsed = parseJsonReply(reply.content)
    if (!isSuggestionShape(parsed)) {
      reply = await ask(`${message}\n\n${kRetryJsonSentence}`)
      if (reply.error) {
        set({ phase: 'error', error: reply.error })
        return
      }
      parsed = parseJsonReply(reply.content)
    }
    if (!isSuggestionShape(parsed)) {
      set({ phase: 'error', error: unparsableKeywordsMessage })
      return
    }
    const rows: KeywordSuggestion[] = parsed.keywords.slice(0, kKeywordSlots).map((k) => {
      const o = asObject(k)
      return { keyword: text(o.keyword), reasoning: text(o.reasoning), checked: true }
    })
    while (rows.length < kKeywordSlots) rows.push({ keyword: '', reasoning: '', checked: false })
    const categories = parsed.categories.slice(0, kCategorySlots).map((c) => {
      const o = asObject(c)
      return { bisac: text(o.bisac), name: text(o.name), reasoning: text(o.reasoning) }
    })
    set({ rows, categories, phase: 'result' })
  },

  toggle: (index) => set({ rows: get().rows.map((r, i) => (i === index ? { ...r, checked: !r.checked } : r)) }),
  // Typing ticks a row that gets text; it never unticks one.
  setKeyword: (index, keyword) =>
    set({ rows: get().rows.map((r, i) => (i === index ? { ...r, keyword, checked: r.checked || keyword.trim() !== '' } : r)) }),
  back: () => set({ phase: 'intro' }),

  selectedKeywords: () =>
    get()
      .rows.filter((r) => r.checked)
      .map((r) => r.keyword.trim())
      .filter((k) => k !== ''),

  save: () => {
    const keywords = get().selectedKeywords()
    const bisacCodes = get()
      .categories.map((c) => c.bisac.trim())
      .filter((c) => c !== '')
    useProjectStore.getState().updateMetadata({ keywords, bisacCodes })
    flashSavedThenClose(set)
  },
}))

export function resetKeywordsFlow(): void {
  useKeywordsFlow.setState(initial)
}
