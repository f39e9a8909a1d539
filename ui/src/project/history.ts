import { invoke } from '../bridge'
import { useProjectStore } from '../stores/projectStore'
import { loadProjectFile } from './projectFiles'

// One entry of the back end's snapshot list.
export interface SnapshotSummary {
  snapshotId: string
  timestampMs: number
  isSessionStart: boolean
  sizeBytes: number
  ageLabel?: string
}

export async function listBackups(path: string): Promise<SnapshotSummary[]> {
  return invoke<SnapshotSummary[]>('list_backups', { path })
}

// Restores a snapshot over the project file and opens the project again from it.
export async function restoreProjectBackup(path: string, snapshotId: string): Promise<boolean> {
  try {
    await invoke('restore_backup', { path, snapshotId })
  } catch (error) {
    console.error('[history] restore_backup failed', error)
    return false
  }
  const loaded = await loadProjectFile(path)
  if (loaded) useProjectStore.setState({ hasUnsavedChanges: false, saveStatus: 'saved' })
  return loaded
}

export function snapshotAgeLabel(timestampMs: number, openedAt: number): string {
  const s = Math.max(0, Math.floor((openedAt - timestampMs) / 1000))
  if (s < 60) return 'just now'
  if (s < 3600) return `${Math.floor(s / 60)} min ago`
  if (s < 86400) {
    const h = Math.floor(s / 3600)
    return `${h} hour${h === 1 ? '' : 's'} ago`
  }
  const d = Math.floor(s / 86400)
  return `${d} day${d === 1 ? '' : 's'} ago`
}

export function formatByteSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`
  if (bytes < 1048576) return `${Math.round(bytes / 1024)} KB`
  return `${(bytes / 1048576).toFixed(1)} MB`
}
