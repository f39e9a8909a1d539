import { useEffect, useLayoutEffect, useRef, useState } from 'react'
import { pageDialogs } from '../bridge'
import type { FolderListing, PageDialogRequest } from '../bridge'
import { fonts, uiPalette } from '../styles/palette'
import { modalTitle, primaryButton, secondaryButton } from './Modal'
import { dialogButtons, PageDialogFrame } from './PageDialogFrame'
import { joinPath, matchesFilters, resolveTypedPath, splitPath, visibleEntry, withSaveExtension } from './chooserPaths'

function reasonOf(error: unknown): string {
  return typeof error === 'string' ? error : error instanceof Error ? error.message : 'Unknown error'
}

// The page's file chooser for an open or save request: folders and files of the home folder
// and the XDG folders, listed by the shell, with a path field for typing a name or a path.
export function FileChooser({ request, onDone }: { request: PageDialogRequest; onDone: () => void }) {
  const saving = request.command === 'plugin:dialog|save'
  const pickFolder = !saving && request.args.directory === true
  const filters = request.args.filters
  const suggested = splitPath(request.args.defaultPath ?? '')
  const suggestedName = saving ? suggested.name : ''

  const [listing, setListing] = useState<FolderListing | null>(null)
  const [field, setField] = useState(suggestedName)
  const [error, setError] = useState<string | null>(null)
  const [busy, setBusy] = useState(false)
  const [showHidden, setShowHidden] = useState(false)
  const [replacing, setReplacing] = useState<string | null>(null)
  const input = useRef<HTMLInputElement>(null)
  const answered = useRef(false)

  // The first folder: the suggested path's, else home.
  useEffect(() => {
    let live = true
    const candidates = [saving ? null : request.args.defaultPath, suggested.folder, undefined]
    ;(async () => {
      for (const path of candidates) {
        if (path === null) continue
        try {
          const found = await pageDialogs.list(path)
          if (live) setListing(found)
          return
        } catch (reason) {
          if (path === undefined && live) setError(reasonOf(reason))
        }
      }
    })()
    return () => {
      live = false
    }
    // Once per request: the host gives every request a chooser of its own.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [])

  // Focus moves into the chooser as it appears, before any key can reach the page behind it:
  // an Escape pressed at once must close the chooser, not go to the screen underneath.
  useLayoutEffect(() => {
    input.current?.focus()
    if (saving) input.current?.setSelectionRange(0, Math.max(0, suggestedName.lastIndexOf('.')) || suggestedName.length)
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [])

  const home = listing?.roots.find((r) => r.name === 'Home')?.path ?? listing?.roots[0]?.path ?? '/'

  const goTo = async (path: string): Promise<boolean> => {
    try {
      setListing(await pageDialogs.list(path))
      setError(null)
      return true
    } catch (reason) {
      setError(reasonOf(reason))
      return false
    }
  }

  const finish = async (value: string | string[] | null) => {
    if (answered.current) return
    try {
      await pageDialogs.answer(request.id, value)
    } catch (reason) {
      // A refused path leaves the chooser open with the reason; a dialog that is no longer
      // waiting (answered elsewhere, withdrawn) just goes.
      if (value !== null) {
        setError(reasonOf(reason))
        return
      }
    }
    answered.current = true
    onDone()
  }

  const cancel = () => void finish(null)

  const accept = async (typed: string = field) => {
    if (!listing || busy) return
    setBusy(true)
    try {
      const target = resolveTypedPath(typed, listing.path, home)
      if (target === null) {
        if (pickFolder) await finish(listing.path)
        else setError(saving ? 'Type a name for the file.' : 'Choose a file.')
        return
      }
      // A folder typed or picked is opened in the chooser (or chosen, when folders are asked for).
      let folder: FolderListing | null = null
      try {
        folder = await pageDialogs.list(target)
      } catch {
        folder = null
      }
      if (folder) {
        if (pickFolder) {
          await finish(folder.path)
          return
        }
        setListing(folder)
        setError(null)
        setField(suggestedName)
        return
      }
      if (pickFolder) {
        setError(`Not a folder: ${target}`)
        return
      }
      if (!saving) {
        await finish(request.args.multiple ? [target] : target)
        return
      }
      const { folder: parent, name } = splitPath(target)
      const fileName = withSaveExtension(name, filters)
      const path = joinPath(parent ?? listing.path, fileName)
      let there: FolderListing
      try {
        there = await pageDialogs.list(parent ?? listing.path)
      } catch (reason) {
        setError(reasonOf(reason))
        return
      }
      if (there.entries.some((e) => !e.folder && e.name === fileName) && replacing !== path) {
        setReplacing(path)
        return
      }
      await finish(path)
    } finally {
      setBusy(false)
    }
  }

  const entries = (listing?.entries ?? []).filter(
    (e) => visibleEntry(e.name, showHidden) && (e.folder || (!pickFolder && matchesFilters(e.name, filters))),
  )
  const title = request.args.title || (saving ? 'Save File' : pickFolder ? 'Choose Folder' : 'Open File')
  const action = saving ? 'Save' : pickFolder ? 'Choose' : 'Open'

  return (
    <PageDialogFrame label={title} width={720} onEscape={cancel} testId="file-chooser">
      <h2 style={modalTitle}>{title}</h2>
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, marginTop: 12, fontSize: 13 }}>
        <button
          type="button"
          aria-label="Up one folder"
          title="Up one folder"
          disabled={!listing?.parent}
          onClick={() => listing?.parent && void goTo(listing.parent)}
          style={{ ...secondaryButton(uiPalette.inkLight, !listing?.parent), padding: '3px 10px' }}
        >
          ↑
        </button>
        <span
          data-testid="chooser-folder"
          style={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', fontFamily: fonts.technical, color: uiPalette.ink }}
        >
          {listing?.path ?? ''}
        </span>
        <label style={{ display: 'flex', alignItems: 'center', gap: 4, color: uiPalette.inkLight }}>
          <input type="checkbox" checked={showHidden} onChange={(e) => setShowHidden(e.target.checked)} />
          Hidden files
        </label>
      </div>
      <div style={{ display: 'flex', gap: 12, marginTop: 10, minHeight: 0, height: 320 }}>
        <nav aria-label="Places" style={{ width: 150, flexShrink: 0, display: 'flex', flexDirection: 'column', gap: 2 }}>
          {(listing?.roots ?? []).map((root) => (
            <button
              key={root.path}
              type="button"
              onClick={() => void goTo(root.path)}
              style={{
                textAlign: 'left',
                border: 'none',
                borderRadius: 4,
                padding: '5px 8px',
                cursor: 'pointer',
                fontSize: 14,
                background: listing?.path === root.path ? uiPalette.parchmentDeep : 'transparent',
                color: uiPalette.inkMid,
              }}
            >
              {root.name}
            </button>
          ))}
        </nav>
        <ul
          role="listbox"
          aria-label="Folders and files"
          style={{
            flex: 1,
            margin: 0,
            padding: 4,
            listStyle: 'none',
            overflowY: 'auto',
            background: uiPalette.parchmentLight,
            border: `1px solid ${uiPalette.border}`,
            borderRadius: 6,
          }}
        >
          {entries.map((e) => {
            const selected = !e.folder && e.name === field
            return (
              <li
                key={e.name}
                role="option"
                aria-selected={selected}
                data-testid="chooser-entry"
                data-folder={e.folder ? 'true' : 'false'}
                onClick={() => {
                  if (e.folder) void goTo(joinPath(listing!.path, e.name))
                  else {
                    setField(e.name)
                    setError(null)
                  }
                }}
                onDoubleClick={() => !e.folder && void accept(e.name)}
                style={{
                  display: 'flex',
                  gap: 8,
                  padding: '4px 8px',
                  borderRadius: 4,
                  cursor: 'pointer',
                  fontSize: 14,
                  background: selected ? uiPalette.terracottaGlow : 'transparent',
                  color: e.folder ? uiPalette.ink : uiPalette.inkMid,
                }}
              >
                <span aria-hidden style={{ width: 16, color: uiPalette.inkLight }}>{e.folder ? '▸' : ''}</span>
                <span style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
                  {e.folder ? `${e.name}/` : e.name}
                </span>
              </li>
            )
          })}
          {listing && entries.length === 0 && (
            <li style={{ padding: '6px 8px', fontSize: 13, fontStyle: 'italic', color: uiPalette.muted }}>This folder is empty.</li>
          )}
          {listing?.truncated && (
            <li style={{ padding: '6px 8px', fontSize: 13, fontStyle: 'italic', color: uiPalette.muted }}>
              Not every entry is shown; type the name instead.
            </li>
          )}
        </ul>
      </div>
      <label style={{ display: 'flex', alignItems: 'center', gap: 8, marginTop: 12, fontSize: 14 }}>
        {saving ? 'Name' : 'Path'}
        <input
          ref={input}
          data-testid="chooser-path"
          value={field}
          spellCheck={false}
          onChange={(e) => {
            setField(e.target.value)
            setReplacing(null)
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault()
              void accept()
            }
          }}
          style={{
            flex: 1,
            padding: '6px 8px',
            border: `1px solid ${uiPalette.border}`,
            borderRadius: 4,
            background: uiPalette.parchmentLight,
            color: uiPalette.ink,
            fontFamily: fonts.technical,
            fontSize: 13,
          }}
        />
      </label>
      {error && (
        <p role="alert" data-testid="chooser-error" style={{ margin: '8px 0 0', fontSize: 13, color: '#c07058' }}>
          {error}
        </p>
      )}
      {replacing && (
        <p data-testid="chooser-replace" style={{ margin: '8px 0 0', fontSize: 13, color: uiPalette.ink }}>
          A file named “{splitPath(replacing).name}” already exists. Press Replace to write over it.
        </p>
      )}
      <div style={dialogButtons}>
        <button type="button" style={secondaryButton(uiPalette.inkLight, false)} onClick={cancel}>
          Cancel
        </button>
        <button type="button" disabled={!listing || busy} style={primaryButton(!listing || busy)} onClick={() => void accept()}>
          {replacing ? 'Replace' : action}
        </button>
      </div>
    </PageDialogFrame>
  )
}
