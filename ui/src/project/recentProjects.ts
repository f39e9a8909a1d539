import { keepText, readKeptText } from '../settings/keptState'
import type { KeptSending } from '../settings/keptState'

export interface RecentProject {
  id: string
  title: string
  author: string
  path: string
  chapters: number
  words: number
  theme: string
  modified: string
  modifiedAt: string
}

export const RECENT_PROJECTS_KEY = 'folivra_recent_projects'
const MAX_RECENT = 10

// "Just now", "3 minutes ago", "1 week ago": the age of an entry for display.
export function relativeAgeLabel(iso: string | null | undefined, now: number = Date.now()): string {
  if (!iso) return ''
  const t = Date.parse(iso)
  if (Number.isNaN(t)) return ''
  const s = Math.max(0, Math.floor((now - t) / 1000))
  if (s < 60) return 'Just now'
  const unit = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'} ago`
  const m = Math.floor(s / 60)
  if (m < 60) return unit(m, 'minute')
  const h = Math.floor(m / 60)
  if (h < 24) return unit(h, 'hour')
  const d = Math.floor(h / 24)
  if (d < 7) return unit(d, 'day')
  if (d < 30) return unit(Math.floor(d / 7), 'week')
  return unit(Math.floor(d / 30), 'month')
}

export function readRecentProjects(now: number = Date.now()): RecentProject[] {
  try {
    const text = readKeptText(RECENT_PROJECTS_KEY)
    if (text === null) return []
    const parsed: unknown = JSON.parse(text)
    if (!Array.isArray(parsed)) return []
    const entries = parsed.filter(
      (e): e is RecentProject => typeof e === 'object' && e !== null && !Array.isArray(e) && typeof e.path === 'string',
    )
    const withAges = entries.map((e) => ({
      ...e,
      modified: relativeAgeLabel(typeof e.modifiedAt === 'string' ? e.modifiedAt : new Date(now).toISOString(), now),
    }))
    const key = (e: RecentProject) => (typeof e.modifiedAt === 'string' ? e.modifiedAt : '')
    return withAges.sort((a, b) => (key(a) < key(b) ? 1 : key(a) > key(b) ? -1 : 0))
  } catch {
    return []
  }
}

export function writeRecentProjects(list: readonly RecentProject[], sending: KeptSending = 'later'): void {
  keepText(RECENT_PROJECTS_KEY, recentProjectsText(list), sending)
}

const recentProjectsText = (list: readonly RecentProject[]): string => JSON.stringify(list.slice(0, MAX_RECENT))

// The stored text of the list with `entry` first, as a save hands it to the back end with the
// file it writes.
export function recentProjectsWith(entry: RecentProject): string {
  return recentProjectsText([entry, ...readRecentProjects().filter((e) => e.path !== entry.path)])
}

// A project just saved or opened is on the list the next start reads: it goes to the back end at
// once (or went with the save), not a moment later, when the browser may have quit.
export function rememberRecentProject(entry: RecentProject, sending: KeptSending = 'now'): void {
  const rest = readRecentProjects().filter((e) => e.path !== entry.path)
  writeRecentProjects([entry, ...rest], sending)
}

export function removeRecentProject(path: string): RecentProject[] {
  const rest = readRecentProjects().filter((e) => e.path !== path)
  writeRecentProjects(rest)
  return rest
}
