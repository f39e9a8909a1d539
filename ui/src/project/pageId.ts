// This page's id for its draft. A reload of the same tab finds the id it had before in the
// tab's session storage: that page is gone, so its draft is a left one.
const PAGE_KEY = 'folivra_page'
const newPageId = () => `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`

function takePageIds(): { current: string; previous: string | null } {
  const current = newPageId()
  let previous: string | null = null
  try {
    previous = sessionStorage.getItem(PAGE_KEY)
    sessionStorage.setItem(PAGE_KEY, current)
  } catch {
    // Without session storage a reload's draft waits for the next start of the application.
  }
  return { current, previous: previous && /^[a-z0-9-]{1,64}$/.test(previous) ? previous : null }
}

export const pageIds: { readonly current: string; readonly previous: string | null } = takePageIds()
export const draftPageId = (): string => pageIds.current
