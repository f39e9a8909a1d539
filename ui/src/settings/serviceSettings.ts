// Settings of the outside services that the publishing pages and the writing assistant use,
// kept in the webview's local storage. The assistant's address is not among them: the back end
// keeps it (see assistant/client.ts); it has no default, and until the author (or a deployment)
// sets one, no request leaves the program.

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

// Unreadable or missing storage gives the defaults; unknown keys are ignored.
export function loadServiceSettings(): ServiceSettings {
  const out = defaults()
  try {
    const raw = localStorage.getItem(SERVICE_SETTINGS_KEY)
    if (!raw) return out
    const stored = JSON.parse(raw) as Record<string, unknown>
    if (!stored || typeof stored !== 'object') return out
    out.assistantPoweredBy = text(stored.assistantPoweredBy, '')
    const sites = stored.sites as Record<string, unknown> | undefined
    if (sites && typeof sites === 'object') {
      for (const key of Object.keys(out.sites) as (keyof PlatformSites)[]) {
        const host = text(sites[key], '').trim()
        if (host) out.sites[key] = host
      }
    }
  } catch {
    // Storage failures fall back to the defaults.
  }
  return out
}

export function saveServiceSettings(change: Partial<Omit<ServiceSettings, 'sites'>> & { sites?: Partial<PlatformSites> }): ServiceSettings {
  const current = loadServiceSettings()
  const next: ServiceSettings = { ...current, ...change, sites: { ...current.sites, ...(change.sites ?? {}) } }
  try {
    // Keys this version does not read (an address of an earlier version, say) are kept.
    let kept: Record<string, unknown> = {}
    try {
      const stored: unknown = JSON.parse(localStorage.getItem(SERVICE_SETTINGS_KEY) ?? '{}')
      if (stored && typeof stored === 'object' && !Array.isArray(stored)) kept = stored as Record<string, unknown>
    } catch {
      // An unreadable value is replaced.
    }
    localStorage.setItem(SERVICE_SETTINGS_KEY, JSON.stringify({ ...kept, ...next }))
  } catch {
    // A write that fails is dropped.
  }
  return next
}

// The assistant's address as earlier versions kept it here, removed from the storage as it is
// taken; '' when there is none.
export function takeLegacyAssistantAddress(): string {
  try {
    const raw = localStorage.getItem(SERVICE_SETTINGS_KEY)
    if (!raw) return ''
    const stored = JSON.parse(raw) as Record<string, unknown>
    if (!stored || typeof stored !== 'object' || !('assistantBaseUrl' in stored)) return ''
    const address = text(stored.assistantBaseUrl, '').trim()
    delete stored.assistantBaseUrl
    localStorage.setItem(SERVICE_SETTINGS_KEY, JSON.stringify(stored))
    return address
  } catch {
    return ''
  }
}

export function siteUrl(host: string, path = '/'): string {
  return `https://${host}${path}`
}
