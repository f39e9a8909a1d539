import type { DialogFilter } from '../bridge'

// Path rules of the page's own file chooser. Paths are the shell's (POSIX); the shell checks
// and resolves every path that the chooser lists or answers with.

// The folder and the last part of a path; the folder is null for a bare name.
export function splitPath(path: string): { folder: string | null; name: string } {
  const at = path.lastIndexOf('/')
  if (at < 0) return { folder: null, name: path }
  return { folder: at === 0 ? '/' : path.slice(0, at), name: path.slice(at + 1) }
}

export function joinPath(folder: string, name: string): string {
  return folder.endsWith('/') ? `${folder}${name}` : `${folder}/${name}`
}

// What the author typed into the path field, as an absolute path: "~" is the home folder and a
// relative path starts in the folder shown. Null when nothing was typed.
export function resolveTypedPath(text: string, folder: string, home: string): string | null {
  const typed = text.trim()
  if (typed === '') return null
  if (typed === '~') return home
  if (typed.startsWith('~/')) return joinPath(home, typed.slice(2))
  if (typed.startsWith('/')) return typed
  return joinPath(folder, typed)
}

function extensionsOf(filters: DialogFilter[] | undefined): string[] {
  return (filters ?? []).flatMap((f) => f.extensions ?? [])
}

// Whether a file is offered under the dialog's filters (none, or "*", offer every file).
export function matchesFilters(name: string, filters: DialogFilter[] | undefined): boolean {
  const extensions = extensionsOf(filters)
  if (extensions.length === 0 || extensions.includes('*')) return true
  const lower = name.toLowerCase()
  return extensions.some((ext) => lower.endsWith(`.${ext.toLowerCase()}`))
}

// A name typed for saving gets the first filter's extension when it has none of the filters'.
export function withSaveExtension(name: string, filters: DialogFilter[] | undefined): string {
  if (name === '' || matchesFilters(name, filters)) return name
  const first = extensionsOf(filters).find((ext) => ext !== '*')
  return first ? `${name}.${first}` : name
}

// Hidden entries (names beginning with a dot) are offered only when asked for.
export function visibleEntry(name: string, showHidden: boolean): boolean {
  return showHidden || !name.startsWith('.')
}
