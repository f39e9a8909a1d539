// How the Metadata tab's fields turn typed text into stored values.

export const orNull = (text: string): string | null => (text === '' ? null : text)
export const editionValue = (text: string): string => (text === '' ? '1' : text)

export function keywordList(text: string): string[] {
  return text
    .split(',')
    .map((k) => k.trim())
    .filter((k) => k.length > 0)
}

export const isbnDigits = (text: string): string => text.replace(/[^0-9]/g, '').slice(0, 13)

// The warning under an ISBN field, or null for a valid length.
export function isbnWarning(value: string): string | null {
  const n = value.length
  return n === 0 || n === 10 || n === 13 ? null : `ISBN must be 10 or 13 digits (${n} entered).`
}
