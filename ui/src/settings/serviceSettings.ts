// Settings of the outside services that the publishing pages and the writing assistant use,
// kept in the webview's local storage. The assistant's address has no default: until the author
// (or a deployment) sets one, no request leaves the program.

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
  // Base address of the writing-assistant service, e.g. "https://assistant.example.com"; empty: none.
  assistantBaseUrl: string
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
  return { assistantBaseUrl: '', assistantPoweredBy: '', sites: { ...defaultPlatformSites } }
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
    out.assistantBaseUrl = text(stored.assistantBaseUrl, '').trim()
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
    localStorage.setItem(SERVICE_SETTINGS_KEY, JSON.stringify(next))
  } catch {
    // A write that fails is dropped.
  }
  return next
}

export function siteUrl(host: string, path = '/'): string {
  return `https://${host}${path}`
}
