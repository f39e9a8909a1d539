// The page's own storage belongs to its origin, 127.0.0.1 and a port, and so to any program that
// listens on that port once this run has gone: what the page keeps there is sealed. The key is
// the application's (kept in its data folder, platform/shell/page_storage_key.h) and reaches only
// its own served page, in a meta tag beside the run's token. Sealing is AES-256-GCM with a fresh
// nonce each time, and the name an item is stored under is bound into it, so a sealed item
// neither reads elsewhere nor opens under another name; an item that does not open was not
// written by this user's application and is never taken. Synchronous: a page that goes has no
// time to wait for a promise.
import { gcm } from '@noble/ciphers/aes'

// Sealed items begin with this, then the Base64 of nonce, ciphertext and tag.
const SEALED_PREFIX = 'folivra-sealed:1:'
const NONCE_BYTES = 12
const KEY_BYTES = 32

let key: Uint8Array | null | undefined

function fromBase64(text: string): Uint8Array | null {
  try {
    const binary = atob(text)
    const bytes = new Uint8Array(binary.length)
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
    return bytes
  } catch {
    return null
  }
}

function toBase64(bytes: Uint8Array): string {
  let binary = ''
  const CHUNK = 0x8000
  for (let i = 0; i < bytes.length; i += CHUNK) binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK))
  return btoa(binary)
}

function pageKey(): Uint8Array | null {
  if (key === undefined) {
    const text = typeof document === 'undefined' ? null : document.querySelector('meta[name="folivra-page-key"]')?.getAttribute('content')
    const bytes = text ? fromBase64(text) : null
    key = bytes && bytes.length === KEY_BYTES ? bytes : null
  }
  return key
}

// Whether this page can keep anything in its storage: without the key it keeps nothing there.
export const canSeal = (): boolean => pageKey() !== null

const encoder = new TextEncoder()

// `text` sealed for the storage name `name`; null without the key.
export function sealText(name: string, text: string): string | null {
  const k = pageKey()
  if (!k) return null
  const nonce = crypto.getRandomValues(new Uint8Array(NONCE_BYTES))
  const sealed = gcm(k, nonce, encoder.encode(name)).encrypt(encoder.encode(text))
  const whole = new Uint8Array(NONCE_BYTES + sealed.length)
  whole.set(nonce)
  whole.set(sealed, NONCE_BYTES)
  return SEALED_PREFIX + toBase64(whole)
}

// The text a sealed item stored under `name` holds; null when it does not open with this key
// under that name (or is not sealed at all).
export function openSealed(name: string, stored: string): string | null {
  const k = pageKey()
  if (!k || !stored.startsWith(SEALED_PREFIX)) return null
  const whole = fromBase64(stored.slice(SEALED_PREFIX.length))
  if (!whole || whole.length < NONCE_BYTES + 16) return null
  try {
    const opened = gcm(k, whole.subarray(0, NONCE_BYTES), encoder.encode(name)).decrypt(whole.subarray(NONCE_BYTES))
    return new TextDecoder('utf-8', { fatal: true }).decode(opened)
  } catch {
    return null
  }
}

// Stores `text` sealed under `name`; false when it cannot (no key, or no room), and then nothing
// of an earlier text stays under that name.
export function storeSealed(name: string, text: string): boolean {
  try {
    const sealed = sealText(name, text)
    if (sealed === null) {
      localStorage.removeItem(name)
      return false
    }
    localStorage.setItem(name, sealed)
    return true
  } catch {
    try {
      localStorage.removeItem(name)
    } catch {
      // Storage that cannot be written holds nothing new.
    }
    return false
  }
}

// The text stored sealed under `name`: null when there is none, or what is there does not open
// (it is removed: nothing of it is ever read).
export function readSealed(name: string): string | null {
  try {
    const stored = localStorage.getItem(name)
    if (stored === null) return null
    const text = openSealed(name, stored)
    if (text === null && canSeal()) localStorage.removeItem(name)
    return text
  } catch {
    return null
  }
}

// Tests give the page another key, or none; undefined: the served page's again.
export function setPageKeyForTesting(bytes: Uint8Array | null | undefined): void {
  key = bytes
}
