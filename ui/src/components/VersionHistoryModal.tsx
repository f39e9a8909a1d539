import { useEffect, useRef, useState } from 'react'
import { useProjectStore } from '../stores/projectStore'
import { useUiStore } from '../stores/uiStore'
import { formatByteSize, listBackups, restoreProjectBackup, snapshotAgeLabel } from '../project/history'
import type { SnapshotSummary } from '../project/history'
import { uiPalette } from '../styles/palette'
import { GuardModal, modalTitle, primaryButton, secondaryButton } from './Modal'

export function VersionHistoryModal() {
  const open = useUiStore((s) => s.restoreModalOpen)
  if (!open) return null
  return <VersionHistoryBody />
}

function VersionHistoryBody() {
  const filePath = useProjectStore((s) => s.filePath)
  const [entries, setEntries] = useState<SnapshotSummary[]>([])
  const [selected, setSelected] = useState<string | null>(null)
  const [loading, setLoading] = useState(false)
  const [error, setError] = useState<string | null>(null)
  const [restoring, setRestoring] = useState(false)
  const openedAt = useRef(Date.now()).current

  useEffect(() => {
    if (!filePath) return
    let live = true
    setLoading(true)
    listBackups(filePath)
      .then((list) => live && setEntries(Array.isArray(list) ? list : []))
      .catch((e) => live && setError(typeof e === 'string' ? e : 'Could not list backups.'))
      .finally(() => live && setLoading(false))
    // A result that arrives after the dialog closed is dropped.
    return () => {
      live = false
    }
  }, [filePath])

  const close = () => useUiStore.getState().closeRestoreModal()

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !restoring) {
        e.preventDefault()
        close()
      }
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [restoring])

  const restore = async () => {
    if (!filePath || !selected || restoring) return
    setRestoring(true)
    setError(null)
    const ok = await restoreProjectBackup(filePath, selected)
    if (ok) {
      close()
      useUiStore.getState().showToast('Project restored. Your previous state was backed up first.')
    } else {
      setRestoring(false)
      setError('Restore failed. Your current project is unchanged.')
    }
  }

  let line: string | null = null
  if (!filePath) line = 'Save this project once and backups will start appearing here.'
  else if (loading) line = 'Loading backups...'
  else if (!error && entries.length === 0) line = 'No backups yet. They appear after the first auto-save or Ctrl+S.'

  return (
    <GuardModal width={480} label="Version history" cardStyle={{ maxHeight: '80vh', display: 'flex', flexDirection: 'column' }}>
      <h2 style={modalTitle}>Restore a previous version</h2>
      <p style={{ margin: '8px 0 16px', fontSize: 14.5 }}>
        Folivra keeps automatic backups of this project. Pick a snapshot to restore. Your current state is backed up first, so this is
        undoable.
      </p>
      {line && <p style={{ color: uiPalette.muted, fontStyle: 'italic', margin: '0 0 12px' }}>{line}</p>}
      {error && <p style={{ color: uiPalette.terracotta, margin: '0 0 12px' }}>{error}</p>}
      {entries.length > 0 && (
        <div
          role="listbox"
          aria-label="Snapshots"
          style={{ border: `1px solid ${uiPalette.border}`, borderRadius: 8, overflowY: 'auto', minHeight: 0, flex: '0 1 auto' }}
        >
          {entries.map((s, i) => (
            <button
              key={s.snapshotId}
              type="button"
              role="option"
              aria-selected={s.snapshotId === selected}
              data-testid="snapshot-row"
              disabled={restoring}
              onClick={() => setSelected(s.snapshotId)}
              style={{
                display: 'flex',
                justifyContent: 'space-between',
                width: '100%',
                padding: '9px 14px',
                border: 'none',
                borderTop: i === 0 ? 'none' : `1px solid ${uiPalette.borderLight}`,
                background: s.snapshotId === selected ? uiPalette.terracottaGlow : 'transparent',
                textAlign: 'left',
                cursor: restoring ? 'default' : 'pointer',
                fontWeight: s.isSessionStart ? 600 : 400,
                color: uiPalette.inkMid,
                fontSize: 14,
              }}
            >
              <span>{`${s.isSessionStart ? 'session start - ' : ''}${snapshotAgeLabel(s.timestampMs, openedAt)}`}</span>
              <span style={{ fontSize: 12, color: uiPalette.muted, fontWeight: 400 }}>{formatByteSize(s.sizeBytes)}</span>
            </button>
          ))}
        </div>
      )}
      {selected && (
        <div style={{ marginTop: 14, background: uiPalette.parchmentDeep, borderRadius: 6, padding: '10px 12px', fontSize: 13.5 }}>
          This replaces your current project. Your current state is backed up first.
        </div>
      )}
      <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 10, marginTop: 20 }}>
        <button type="button" disabled={restoring} onClick={close} style={secondaryButton(uiPalette.inkLight, restoring)}>
          Cancel
        </button>
        <button type="button" disabled={!selected || restoring} onClick={restore} style={primaryButton(!selected || restoring)}>
          {restoring ? 'Restoring...' : 'Restore this version'}
        </button>
      </div>
    </GuardModal>
  )
}
