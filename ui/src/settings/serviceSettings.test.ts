import { beforeEach, describe, expect, it } from 'vitest'
import { SERVICE_SETTINGS_KEY, defaultPlatformSites, loadServiceSettings, saveServiceSettings } from './serviceSettings'

beforeEach(() => localStorage.clear())

describe('service settings in the page\'s storage', () => {
  // Any program on the page's port can write the storage: a site it names in the clear would
  // be where the publishing links lead.
  it('are kept sealed, and a site named in the clear is not believed', () => {
    localStorage.setItem(SERVICE_SETTINGS_KEY, JSON.stringify({ sites: { kdp: 'elsewhere.example' } }))
    expect(loadServiceSettings().sites.kdp).toBe(defaultPlatformSites.kdp)
    saveServiceSettings({ sites: { kdp: 'kdp.example' } })
    expect(localStorage.getItem(SERVICE_SETTINGS_KEY)).not.toContain('kdp.example')
    expect(loadServiceSettings().sites).toEqual({ ...defaultPlatformSites, kdp: 'kdp.example' })
  })
})
