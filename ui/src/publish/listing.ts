// Small text rules of the platform pages.

// "T. J. Okafor" → T. J. / Okafor; "Ada Mae Quill" → Ada / Quill (middle names dropped).
export function splitAuthorName(author: string | null | undefined): { first: string; last: string } {
  const words = (author ?? '').trim().split(/\s+/).filter((w) => w !== '')
  if (words.length === 0) return { first: '', last: '' }
  if (words.length === 1) return { first: '', last: words[0] }
  if (words.length === 2) return { first: words[0], last: words[1] }
  const last = words[words.length - 1]
  const middle = words.slice(1, -1)
  const allInitials = middle.every((w) => /^[A-Za-z]\.?$/.test(w))
  return { first: allInitials ? words.slice(0, -1).join(' ') : words[0], last }
}

const longDate = (date: Date, timeZone?: string): string =>
  date.toLocaleDateString('en-US', { year: 'numeric', month: 'long', day: 'numeric', ...(timeZone ? { timeZone } : {}) })

// The publication date as KDP's form shows it. A date-only value is that calendar day in every
// time zone; a date and time is written in UTC.
export function kdpDisplayDate(value: string | null | undefined): string {
  if (!value) return ''
  const dateOnly = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value)
  if (dateOnly) {
    const [, y, m, d] = dateOnly
    const date = new Date(Date.UTC(Number(y), Number(m) - 1, Number(d)))
    if (date.getUTCMonth() !== Number(m) - 1) return value
    return longDate(date, 'UTC')
  }
  const date = new Date(value)
  if (Number.isNaN(date.getTime())) return value
  return value.includes('T') ? longDate(date, 'UTC') : longDate(date)
}

export function isoDateOnly(value: string | null | undefined): string {
  if (!value) return ''
  return value.includes('T') ? value.slice(0, 10) : value
}

// The text after the last "/" or "\", or the whole path.
export function fileNameOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'))
  return cut >= 0 ? path.slice(cut + 1) : path
}

export const groupDigits = (n: number): string => n.toLocaleString()
