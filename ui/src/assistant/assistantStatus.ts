// The status lines of the assistant tab's cards.
import type { BookMetadata } from '../model/types'
import { htmlToPlainText } from '../panels/description'
import { groupDigits } from '../publish/listing'
import { countBlurbWords } from './prompts'
import { storedReview } from './review'

export type AssistantFeatureId = 'description' | 'keywords' | 'blurb' | 'review'

export const assistantFeatures: readonly { id: AssistantFeatureId; title: string; description: string; button: string }[] = [
  {
    id: 'description',
    title: 'Book Description',
    description: 'Generate a polished Amazon-ready book description from your manuscript and metadata.',
    button: 'Generate',
  },
  { id: 'keywords', title: 'Keywords & Categories', description: 'Suggest the seven KDP keywords and two categories that best fit your book.', button: 'Analyze' },
  { id: 'blurb', title: 'Back Cover Blurb', description: 'Write a short, punchy back-cover blurb that hooks readers at a glance.', button: 'Draft' },
  {
    id: 'review',
    title: 'Manuscript Review',
    description: 'Get a pacing, prose, and structural read on your full manuscript — structure, dialogue, opening, more.',
    button: 'Run Review',
  },
]

const kMinute = 60_000
const kHour = 3_600_000
const kDay = 86_400_000

export function reviewedAgo(time: string | null | undefined, now = Date.now()): string {
  const at = time ? Date.parse(time) : Number.NaN
  if (Number.isNaN(at)) return 'recently'
  const age = now - at
  if (age < kMinute) return 'just now'
  if (age < kHour) return `${Math.floor(age / kMinute)}m ago`
  if (age < kDay) return `${Math.floor(age / kHour)}h ago`
  const days = Math.floor(age / kDay)
  return days === 1 ? '1 day ago' : `${days} days ago`
}

type StatusMetadata = Pick<BookMetadata, 'description' | 'backCoverBlurb' | 'keywords' | 'bisacCodes' | 'aiReview'>

export function featureStatus(id: AssistantFeatureId, m: StatusMetadata, now = Date.now()): string | null {
  switch (id) {
    case 'description':
      return (m.description ?? '').trim() ? `✓ Saved · ${groupDigits(htmlToPlainText(m.description).length)} characters` : null
    case 'blurb':
      return (m.backCoverBlurb ?? '').trim() ? `✓ Saved · ${countBlurbWords(m.backCoverBlurb ?? '')} words` : null
    case 'keywords': {
      const k = (m.keywords ?? []).length
      const c = (m.bisacCodes ?? []).length
      return k + c > 0 ? `✓ Saved · ${k} keywords · ${c} categories` : null
    }
    case 'review': {
      const review = storedReview(m.aiReview)
      return review ? `✓ Reviewed · ${reviewedAgo(review.reviewedAt, now)}` : null
    }
  }
}
