// The check list shown before an EPUB or PDF export: errors block the export, warnings may be
// passed with "Continue Anyway".
import type { BookMetadata, CoverImage, InteriorColor } from '../model/types'
import { base64ByteLength } from './formats'
import type { ExportFormat } from './formats'
import { a4StdColorIssue, estimatedRangeIssue, nearCapIssue, profileForTrim } from './kdp'
import type { CheckIssue } from './kdp'

export type { CheckIssue } from './kdp'
export { base64ByteLength } from './formats'

export const MIB = 1_048_576
export const COVER_LIMIT_BYTES = 50 * MIB
export const EPUB_WARN_BYTES = 90 * MIB

// Sizes in messages: MB with one decimal.
export const megabytes = (bytes: number): string => (bytes / MIB).toFixed(1)

// Only the picture's first 2,048 bytes are looked at: enough for the frame header of any cover
// a camera or editor writes, and cheap whatever the cover's size.
export function isCmykJpeg(text: string): boolean {
  if (!text) return false
  let bytes: Uint8Array
  try {
    const binary = atob(text.slice(0, 2732))
    bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0))
  } catch {
    return false
  }
  if (bytes.length < 4 || bytes[0] !== 0xff || bytes[1] !== 0xd8) return false
  const limit = Math.min(bytes.length, 2048)
  let at = 2
  while (at + 4 < limit) {
    if (bytes[at] !== 0xff) {
      at++
      continue
    }
    while (at < limit && bytes[at] === 0xff) at++
    if (at >= limit) return false
    const marker = bytes[at]
    if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
      return at + 8 < bytes.length && bytes[at + 8] === 4
    }
    if ((marker >= 0xd0 && marker <= 0xd9) || marker === 0x01) {
      at++
      continue
    }
    if (bytes.length - at - 1 < 3) return false
    const length = bytes[at + 1] * 256 + bytes[at + 2]
    if (length < 2) return false
    at = at + 1 + length
  }
  return false
}

export function estimateEpubBytes(coverBase64: string | null | undefined, chapterContents: readonly string[]): number {
  let html = 0
  for (const c of chapterContents) html += c.length
  return base64ByteLength(coverBase64 ?? '') + 2 * html + 4 * MIB
}

export function coverIssues(cover: CoverImage | null | undefined): CheckIssue[] {
  if (!cover) return []
  const issues: CheckIssue[] = []
  const bytes = base64ByteLength(cover.base64)
  if (bytes > COVER_LIMIT_BYTES) {
    issues.push({
      kind: 'error',
      text: `Cover image is ${megabytes(bytes)} MB. KDP rejects covers larger than 50 MB. Re-import a compressed JPEG, target 2560×1600 RGB, under 50 MB.`,
    })
  }
  if (cover.mimeType === 'image/jpeg' && isCmykJpeg(cover.base64)) {
    issues.push({ kind: 'error', text: 'Cover is in CMYK color space. KDP requires RGB. Re-export your cover as RGB JPEG.' })
  }
  return issues
}

export interface KdpPaperbackChoices {
  estimatedPages: number
  trimSizeId: string
  interiorColor: InteriorColor
}

export function preflightIssues(
  format: ExportFormat,
  metadata: BookMetadata,
  chaptersCount: number,
  chapterContents: readonly string[],
  kdpPaperback?: KdpPaperbackChoices,
): CheckIssue[] {
  const issues: CheckIssue[] = []
  if (chaptersCount === 0) issues.push({ kind: 'error', text: 'Your book has no chapters to export.' })
  if (!(metadata.title ?? '').trim()) issues.push({ kind: 'warning', text: 'No book title set. Add it in the Metadata tab.' })
  if (!(metadata.author ?? '').trim()) issues.push({ kind: 'warning', text: 'No author name set.' })
  if (format.variant === 'kdp') {
    if (!metadata.cover) issues.push({ kind: 'warning', text: 'No cover image. KDP requires one.' })
    issues.push(...coverIssues(metadata.cover))
  }
  if (format.variant === 'kdp' || format.variant === 'd2d') {
    const estimate = estimateEpubBytes(metadata.cover?.base64, chapterContents)
    if (estimate > EPUB_WARN_BYTES) {
      issues.push({
        kind: 'warning',
        text: `Estimated EPUB size is ${megabytes(estimate)} MB. D2D rejects EPUBs larger than 90 MB. Consider reducing embedded images or fonts.`,
      })
    }
  }
  if (format.id === 'kdp-paperback') {
    issues.push({ kind: 'warning', text: 'Cover is uploaded to KDP separately — this PDF does not include it.' })
    if (kdpPaperback) {
      let letter: string
      try {
        letter = profileForTrim(kdpPaperback.trimSizeId)
      } catch (error) {
        issues.push({ kind: 'error', text: error instanceof Error ? error.message : String(error) })
        return issues
      }
      const { interiorColor: colour, estimatedPages: pages } = kdpPaperback
      const issue = a4StdColorIssue(letter, colour) ?? estimatedRangeIssue(letter, colour, pages) ?? nearCapIssue(letter, colour, pages)
      if (issue) issues.push(issue)
    }
  }
  return issues
}
