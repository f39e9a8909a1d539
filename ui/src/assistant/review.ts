// The manuscript review record kept in the book metadata, and its plain-text export.

export type ReviewRating = 'Strong' | 'Adequate' | 'Needs Work'

export interface ReviewObservation {
  chapter: string
  observation: string
  suggestion: string
}

export interface ReviewCategory {
  name: string
  rating: ReviewRating
  summary: string
  observations: ReviewObservation[]
}

export interface ManuscriptReview {
  overall_impression: string
  top_three_priorities: string[]
  categories: ReviewCategory[]
  reviewedAt: string
}

const ratings: readonly ReviewRating[] = ['Strong', 'Adequate', 'Needs Work']

type Loose = Record<string, unknown>
const asObject = (value: unknown): Loose => (value && typeof value === 'object' && !Array.isArray(value) ? (value as Loose) : {})
const textOr = (value: unknown, fallback: string): string => (typeof value === 'string' ? value : fallback)

export function isReviewShape(value: unknown): value is { overall_impression: string; categories: unknown[] } & Loose {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return false
  const v = value as Loose
  return typeof v.overall_impression === 'string' && Array.isArray(v.categories)
}

export function normalizeObservation(value: unknown): ReviewObservation {
  const v = asObject(value)
  return { chapter: textOr(v.chapter, ''), observation: textOr(v.observation, ''), suggestion: textOr(v.suggestion, '') }
}

export function normalizeReviewCategory(value: unknown): ReviewCategory {
  const v = asObject(value)
  return {
    name: textOr(v.name, 'Category'),
    rating: ratings.includes(v.rating as ReviewRating) ? (v.rating as ReviewRating) : 'Adequate',
    summary: textOr(v.summary, ''),
    observations: Array.isArray(v.observations) ? v.observations.map(normalizeObservation) : [],
  }
}

export function buildReview(value: { overall_impression: string; categories: unknown[] } & Loose, now = new Date()): ManuscriptReview {
  const priorities = Array.isArray(value.top_three_priorities) ? value.top_three_priorities.slice(0, 3).map((p) => String(p)) : []
  return {
    overall_impression: value.overall_impression,
    top_three_priorities: priorities,
    categories: value.categories.map(normalizeReviewCategory),
    reviewedAt: now.toISOString(),
  }
}

// A review read from a project file: used only when it has the record's shape.
export function storedReview(value: unknown): ManuscriptReview | null {
  if (!isReviewShape(value)) return null
  const v = value as Loose
  return {
    ...buildReview(value),
    reviewedAt: textOr(v.reviewedAt, ''),
  }
}

const rule = (ch: string): string => ch.repeat(32)

export function reviewText(review: ManuscriptReview, title: string, author: string): string {
  const when = new Date(review.reviewedAt)
  const lines: string[] = [
    'FOLIVRA — MANUSCRIPT REVIEW',
    `${title} by ${author}`,
    `Reviewed: ${Number.isNaN(when.getTime()) ? review.reviewedAt : when.toLocaleString()}`,
    rule('='),
    '',
    'OVERALL IMPRESSION',
    review.overall_impression,
    '',
  ]
  if (review.top_three_priorities.length > 0) {
    lines.push('TOP 3 PRIORITIES')
    review.top_three_priorities.forEach((p, i) => lines.push(`${i + 1}. ${p}`))
    lines.push('')
  }
  lines.push(rule('-'), '')
  for (const c of review.categories) {
    lines.push(`${c.name.toUpperCase()} — ${c.rating}`)
    if (c.summary) lines.push(c.summary)
    lines.push('')
    for (const o of c.observations) {
      lines.push(`  • ${o.chapter ? `${o.chapter}: ` : ''}${o.observation}`)
      if (o.suggestion) lines.push(`    → ${o.suggestion}`)
      lines.push('')
    }
    lines.push(rule('-'), '')
  }
  return lines.join('\n')
}
