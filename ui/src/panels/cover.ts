import type { CoverImage } from '../model/types'
import { bytesToBase64, signatureMatches } from '../editor/imageInsert'

export const coverMinimumSide = 625
export const coverRecommendedSide = 1400
export const coverLargeFileBytes = 10 * 1024 * 1024
export const COVER_REFUSED = 'Only .jpg and .png files are accepted for covers'
export const COVER_ACCEPT = '.jpg,.jpeg,.png,image/jpeg,image/png'

// The cover's type comes from its leading bytes: a file's name says nothing reliable about them.
export function sniffCoverType(head: Uint8Array): 'image/png' | 'image/jpeg' | null {
  if (signatureMatches('image/png', head)) return 'image/png'
  if (signatureMatches('image/jpeg', head)) return 'image/jpeg'
  return null
}

export type CoverAdvice = { text: string; level: 'warning' | 'advice' } | null

export function coverAdvice(width: number, height: number): CoverAdvice {
  const side = Math.min(width, height)
  if (side < coverMinimumSide) return { text: '⚠ Too small for publishing', level: 'warning' }
  if (side < coverRecommendedSide) return { text: '⚠ Recommended: at least 1400px on shortest side', level: 'advice' }
  return null
}

export const coverSizeLine = (c: Pick<CoverImage, 'width' | 'height'>): string =>
  `${c.width.toLocaleString()} × ${c.height.toLocaleString()}px`

export function readImageSize(blob: Blob): Promise<{ width: number; height: number }> {
  return new Promise((resolve, reject) => {
    const url = URL.createObjectURL(blob)
    const img = new Image()
    img.onload = () => {
      URL.revokeObjectURL(url)
      resolve({ width: img.naturalWidth || img.width, height: img.naturalHeight || img.height })
    }
    img.onerror = () => {
      URL.revokeObjectURL(url)
      reject(new Error('Could not read image dimensions'))
    }
    img.src = url
  })
}

function readBytes(file: Blob): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader()
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer))
    reader.onerror = () => reject(reader.error)
    reader.readAsArrayBuffer(file)
  })
}

export type CoverReading = { ok: true; cover: CoverImage } | { ok: false; refused: boolean }

// Reads a picked file into a cover record. `refused` tells a file of another kind from one that
// could not be read or decoded (the latter is dropped without a message).
export async function readCoverFile(
  file: File,
  measure: (blob: Blob) => Promise<{ width: number; height: number }> = readImageSize,
): Promise<CoverReading> {
  let bytes: Uint8Array
  try {
    bytes = await readBytes(file)
  } catch {
    return { ok: false, refused: false }
  }
  const mimeType = sniffCoverType(bytes.subarray(0, 16))
  if (!mimeType) return { ok: false, refused: true }
  try {
    const size = await measure(new Blob([bytes as BlobPart], { type: mimeType }))
    return { ok: true, cover: { base64: bytesToBase64(bytes), mimeType, width: size.width, height: size.height } }
  } catch {
    return { ok: false, refused: false }
  }
}
