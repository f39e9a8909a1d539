// Settings of the outside services that the publishing pages and the writing assistant use,
// kept in the webview's local storage, sealed (./sealedStorage): a program that listens on the
// page's port later could otherwise choose where the publishing links lead. The assistant's
// address is not among them: the back end keeps it (see assistant/client.ts); it has no default,
// and until the author (or a deployment) sets one, no request leaves the program.
import { openSealed, storeSealed } from './sealedStorage'

export const SERVICE_SETTINGS_KEY = 'folivra_service_settings'

export interface PlatformSites {
  kdp: string
  d2d: string
  ingramspark: string
  goodreads: string
  // The ISBN agency and the keeper of the BISAC subject headings.
  isbnAgency: string
  bisac: string
}

export interface ServiceSettings {
  // The line under the assistant tab's heading that names the service's provider; empty: no line.
  assistantPoweredBy: string
  // Host names without a scheme; pages are opened as https://<host><path>.
  sites: PlatformSites
}

export const defaultPlatformSites: Readonly<PlatformSites> = Object.freeze({
  kdp: 'kdp.amazon.com',
  d2d: 'draft2digital.com',
  ingramspark: 'myaccount.ingramspark.com',
  goodreads: 'www.goodreads.com',
  isbnAgency: 'www.myidentifiers.com',
  bisac: 'bisg.org',
})

function defaults(): ServiceSettings {
  return { assistantPoweredBy: '', sites: { ...defaultPlatformSites } }
}

const text = (value: unknown, fallback: string): string => (typeof value === 'string' ? value : fallback)

type Stored = Record<string, unknown>
const asObject = (value: unknown): Stored | null => (value && typeof value === 'object' && !Array.isArray(value) ? (value as Stored) : null)

// What the storage holds: the sealed settings, and an object earlier versions kept in the clear
// (read only for the assistant's address it may name, which the back end then keeps as one the
// author has not agreed to yet).
function stored(): { sealed: Stored; clear: Stored | null } {
  let raw: string | null = null
  try {
    raw = localStorage.getItem(SERVICE_SETTINGS_KEY)
  } catch {
    // Storage failures fall back to the defaults.
  }
  if (raw === null) return { sealed: {}, clear: null }
  const opened = openSealed(SERVICE_SETTINGS_KEY, raw)
  const parse = (t: string) => {
    try {
      return asObject(JSON.parse(t))
    } catch {
      return null
    }
  }
  return opened !== null ? { sealed: parse(opened) ?? {}, clear: null } : { sealed: {}, clear: parse(raw) }
}

// Unreadable or missing storage gives the defaults; unknown keys are ignored.
export function loadServiceSettings(): ServiceSettings {
  const out = defaults()
  const { sealed } = stored()
  out.assistantPoweredBy = text(sealed.assistantPoweredBy, '')
  const sites = asObject(sealed.sites)
  if (sites) {
    for (const key of Object.keys(out.sites) as (keyof PlatformSites)[]) {
      const host = text(sites[key], '').trim()
      if (host) out.sites[key] = host
    }
  }
  return out
}

export function saveServiceSettings(change: Partial<Omit<ServiceSettings, 'sites'>> & { sites?: Partial<PlatformSites> }): ServiceSettings {
  const current = loadServiceSettings()
  const next: ServiceSettings = { ...current, ...change, sites: { ...current.sites, ...(change.sites ?? {}) } }
  // Keys this version does not read (an address of an earlier version, say) are kept.
  const { sealed, clear } = stored()
  const kept = clear && 'assistantBaseUrl' in clear ? { assistantBaseUrl: clear.assistantBaseUrl, ...sealed } : sealed
  storeSealed(SERVICE_SETTINGS_KEY, JSON.stringify({ ...kept, ...next }))
  return next
}

// The assistant's address as earlier versions kept it here, removed from the storage as it is
// taken; '' when there is none.
export function takeLegacyAssistantAddress(): string {
  const { sealed, clear } = stored()
  const from = clear ?? sealed
  if (!('assistantBaseUrl' in from)) return ''
  const address = text(from.assistantBaseUrl, '').trim()
  try {
    if (clear) localStorage.removeItem(SERVICE_SETTINGS_KEY)
    else {
      delete sealed.assistantBaseUrl
      storeSealed(SERVICE_SETTINGS_KEY, JSON.stringify(sealed))
    }
  } catch {
    // A write that fails is dropped.
  }
  return address
}

export function siteUrl(host: string, path = '/'): string {
  return `https://${host}${path}`
}
