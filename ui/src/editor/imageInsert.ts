import type { Editor } from '@tiptap/core'
import { showToast } from '../stores/uiStore'

export const MAX_IMAGE_BYTES = 15 * 1024 * 1024
export const ACCEPTED_IMAGE_TYPES = ['image/png', 'image/jpeg', 'image/webp'] as const

// Leading bytes each accepted type must start with; null marks a byte that is not examined.
const SIGNATURES: Record<string, readonly (number | null)[]> = {
  'image/png': [137, 80, 78, 71, 13, 10, 26, 10],
  'image/jpeg': [255, 216, 255],
  'image/webp': [0x52, 0x49, 0x46, 0x46, null, null, null, null, 0x57, 0x45, 0x42, 0x50],
}

export function signatureMatches(type: string, head: Uint8Array): boolean {
  const signature = SIGNATURES[type]
  if (!signature || head.length < signature.length) return false
  return signature.every((byte, i) => byte === null || head[i] === byte)
}

// Why a file cannot go into the chapter, or null when it can (size, then type, then bytes).
export function imageRefusal(file: { name: string; size: number; type: string }, head: Uint8Array | null): string | null {
  if (file.size > MAX_IMAGE_BYTES) {
    return `Image is ${(file.size / (1024 * 1024)).toFixed(1)} MB. Maximum is 15 MB. Compress and retry.`
  }
  if (!(ACCEPTED_IMAGE_TYPES as readonly string[]).includes(file.type)) {
    return `Unsupported image format "${file.type || 'unknown'}". Use PNG, JPEG, or WebP.`
  }
  if (head && !signatureMatches(file.type, head)) {
    return `"${file.name || 'image'}" does not match its claimed format. File may be renamed or corrupt.`
  }
  return null
}

export function bytesToBase64(bytes: Uint8Array): string {
  const pieces: string[] = []
  for (let i = 0; i < bytes.length; i += 32768) {
    pieces.push(String.fromCharCode(...bytes.subarray(i, i + 32768)))
  }
  return btoa(pieces.join(''))
}

async function readBytes(blob: Blob): Promise<Uint8Array> {
  return new Uint8Array(await blob.arrayBuffer())
}

function afterTwoFrames(run: () => void): void {
  requestAnimationFrame(() => requestAnimationFrame(run))
}

async function insertOne(getEditor: () => Editor | null, file: File): Promise<void> {
  const name = file.name || 'image'
  const fail = (reason: string) => showToast(`Could not insert "${name}": ${reason}`)
  const early = imageRefusal(file, null)
  if (early) return fail(early)
  const mismatch = imageRefusal(file, await readBytes(file.slice(0, 16)))
  if (mismatch) return fail(mismatch)
  const src = `data:${file.type};base64,${bytesToBase64(await readBytes(file))}`
  const editor = getEditor()
  if (!editor || editor.isDestroyed) return
  editor.chain().focus().insertContent([{ type: 'image', attrs: { src } }, { type: 'paragraph' }]).run()
  afterTwoFrames(() => {
    const current = getEditor()
    if (!current || current.isDestroyed) return
    const from = current.state.selection.from
    current.chain().setTextSelection(from).focus().scrollIntoView().run()
  })
}

// Insertions run one after another in the order asked for, across paste, drop and the
// toolbar, so pictures land in that order even when a later file is read faster.
let queue: Promise<void> = Promise.resolve()

export function insertImageFile(getEditor: () => Editor | null, file: File): Promise<void> {
  queue = queue
    .then(() => insertOne(getEditor, file))
    .catch((error) => console.error('[editor] image insertion failed', error))
  return queue
}
