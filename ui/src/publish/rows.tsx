// The pieces every platform page is built from.
import { useEffect, useState } from 'react'
import type { CSSProperties, ReactNode } from 'react'
import { invoke } from '../bridge'
import type { ExportedFileKey } from '../model/types'
import { useProjectStore } from '../stores/projectStore'
import { showToast } from '../stores/uiStore'
import { fonts, uiPalette } from '../styles/palette'
import { loadServiceSettings } from '../settings/serviceSettings'
import { fileNameOf } from './listing'
import { platformSteps } from './platformSteps'
import { pageCountSource } from './pageCount'
import type { PrintPageCount } from './pageCount'

export const stateColors = { error: '#c07058', warning: '#c4953a', success: '#7a9a6a' } as const
export const kCopyFlashMs = 1500

export async function copyToClipboard(text: string): Promise<boolean> {
  try {
    if (!navigator.clipboard?.writeText) throw new Error('no asynchronous clipboard')
    await navigator.clipboard.writeText(text)
    return true
  } catch {
    // Fall back to the document's copy command on an off-screen text area.
  }
  try {
    const area = document.createElement('textarea')
    area.value = text
    area.setAttribute('readonly', '')
    area.style.position = 'fixed'
    area.style.top = '-1000px'
    area.style.left = '0'
    document.body.appendChild(area)
    area.select()
    const ok = document.execCommand('copy')
    area.remove()
    return ok
  } catch {
    return false
  }
}

export function openExternalUrl(url: string): void {
  invoke('open_external_url', { url }).catch((error) => console.error('openExternalUrl failed', error))
}

const smallButton: CSSProperties = {
  border: `1px solid ${uiPalette.border}`,
  background: uiPalette.parchmentLight,
  color: uiPalette.inkMid,
  borderRadius: 4,
  padding: '3px 9px',
  fontSize: 12,
  fontFamily: fonts.technical,
  cursor: 'pointer',
  whiteSpace: 'nowrap',
}

export function CopyButton({ value, label = 'Copy' }: { value: string; label?: string }) {
  const [flash, setFlash] = useState<'copied' | 'failed' | null>(null)
  useEffect(() => {
    if (!flash) return
    const t = setTimeout(() => setFlash(null), kCopyFlashMs)
    return () => clearTimeout(t)
  }, [flash])
  const onClick = async () => {
    const ok = await copyToClipboard(value)
    setFlash(ok ? 'copied' : 'failed')
    if (!ok) showToast('Could not copy — try selecting the text manually.')
  }
  return (
    <button
      type="button"
      disabled={!value}
      onClick={onClick}
      style={{
        ...smallButton,
        color: flash === 'copied' ? stateColors.success : uiPalette.inkMid,
        opacity: value ? 1 : 0.5,
        cursor: value ? 'pointer' : 'default',
      }}
    >
      {flash === 'copied' ? 'Copied ✓' : flash === 'failed' ? 'Failed' : label}
    </button>
  )
}

export function SmallButton({ children, onClick, disabled }: { children: ReactNode; onClick: () => void; disabled?: boolean }) {
  return (
    <button type="button" onClick={onClick} disabled={disabled} style={smallButton}>
      {children}
    </button>
  )
}

export function TextLink({ children, onClick, color = uiPalette.terracotta }: { children: ReactNode; onClick: () => void; color?: string }) {
  return (
    <button
      type="button"
      onClick={onClick}
      style={{ border: 'none', background: 'none', padding: 0, color, cursor: 'pointer', fontSize: 13, fontFamily: 'inherit' }}
    >
      {children}
    </button>
  )
}

export function MutedNote({ children, italic = true }: { children: ReactNode; italic?: boolean }) {
  return <div style={{ color: uiPalette.muted, fontSize: 12, fontStyle: italic ? 'italic' : 'normal', marginTop: 3 }}>{children}</div>
}

export function SectionHeading({ text }: { text: string }) {
  return (
    <h3
      style={{
        margin: '22px 0 8px',
        paddingBottom: 6,
        borderBottom: `1px solid ${uiPalette.borderLight}`,
        fontSize: 11,
        letterSpacing: '0.12em',
        textTransform: 'uppercase',
        color: uiPalette.muted,
        fontWeight: 500,
        fontFamily: fonts.technical,
      }}
    >
      {text}
    </h3>
  )
}

export function TintBox({ children, color = uiPalette.terracotta, tint = uiPalette.terracottaGlow }: { children: ReactNode; color?: string; tint?: string }) {
  return (
    <div style={{ border: `1px solid ${color}33`, background: tint, borderRadius: 6, padding: '10px 12px', fontSize: 13, color: uiPalette.inkMid, margin: '10px 0', lineHeight: 1.5 }}>
      {children}
    </div>
  )
}

export function PublishFieldRow({
  kdpLabel,
  kdpPage,
  value = '',
  missingHint,
  actions,
  previewStyle,
  children,
}: {
  kdpLabel: string
  kdpPage?: string
  value?: string
  missingHint?: ReactNode
  actions?: ReactNode
  previewStyle?: CSSProperties
  children?: ReactNode
}) {
  const shownActions = actions !== undefined ? actions : value ? <CopyButton value={value} /> : null
  return (
    <div data-testid="publish-row" style={{ display: 'flex', gap: 12, padding: '8px 0', borderBottom: `1px solid ${uiPalette.borderLight}`, alignItems: 'flex-start' }}>
      <div style={{ width: 160, flexShrink: 0 }}>
        <div style={{ fontSize: 13, color: uiPalette.ink, fontWeight: 500 }}>{kdpLabel}</div>
        {kdpPage && <div style={{ fontSize: 11, color: uiPalette.faint, marginTop: 2 }}>{kdpPage}</div>}
      </div>
      <div style={{ flex: 1, minWidth: 0, fontSize: 13.5, color: uiPalette.ink, overflowWrap: 'anywhere', ...previewStyle }}>
        {children !== undefined ? (
          children
        ) : value.trim() ? (
          value
        ) : (
          <span>
            <span style={{ color: stateColors.warning, fontStyle: 'italic' }}>Not set</span>
            {missingHint && <> {missingHint}</>}
          </span>
        )}
      </div>
      {shownActions && <div style={{ display: 'flex', gap: 6, flexShrink: 0 }}>{shownActions}</div>}
    </div>
  )
}

// Present until the back end says otherwise; a failed check counts as missing.
function useFileExists(path: string): boolean {
  const [state, setState] = useState<{ path: string; exists: boolean }>({ path, exists: true })
  useEffect(() => {
    let live = true
    setState({ path, exists: true })
    if (!path) return
    invoke<boolean>('file_exists', { path })
      .then((exists) => live && setState({ path, exists: exists === true }))
      .catch(() => live && setState({ path, exists: false }))
    return () => {
      live = false
    }
  }, [path])
  return state.path === path ? state.exists : true
}

export function ExportedFileRow({
  kdpLabel,
  kdpPage,
  path,
  file,
  onExport,
}: {
  kdpLabel: string
  kdpPage?: string
  path: string
  file: ExportedFileKey
  onExport: () => void
}) {
  const exists = useFileExists(path)
  const exportNow = <TextLink onClick={onExport}>Export Now →</TextLink>
  if (!path) return <PublishFieldRow kdpLabel={kdpLabel} kdpPage={kdpPage} missingHint={exportNow} actions={null} />
  const forgetAndExport = () => {
    useProjectStore.getState().rememberExportedFile(file, null)
    onExport()
  }
  const copyPath = async () => {
    if (!(await copyToClipboard(path))) showToast('Could not copy.')
  }
  const openFolder = async () => {
    try {
      await invoke('show_in_folder', { path })
    } catch (error) {
      showToast(error instanceof Error && error.message ? `Could not open folder: ${error.message}` : 'Could not open folder.')
    }
  }
  return (
    <PublishFieldRow
      kdpLabel={kdpLabel}
      kdpPage={kdpPage}
      actions={
        <>
          <SmallButton onClick={copyPath}>Copy Path</SmallButton>
          <SmallButton onClick={openFolder}>Open Folder</SmallButton>
        </>
      }
    >
      <div data-testid="exported-file" data-missing={exists ? 'false' : 'true'}>
        <span style={exists ? undefined : { color: stateColors.error, fontWeight: 500 }}>{fileNameOf(path)}</span>
        <div style={{ fontSize: 11, color: uiPalette.faint, marginTop: 2 }}>{path}</div>
        {!exists && (
          <div style={{ fontSize: 12.5, marginTop: 4 }}>
            File not found — re-export needed. <TextLink onClick={forgetAndExport}>Export Now →</TextLink>
          </div>
        )}
      </div>
    </PublishFieldRow>
  )
}

export const defaultCoverUploadedNote = 'Uploaded in Metadata tab. Download the original file from your cover designer before uploading.'

export function CoverFileRow({ hasCover, uploadedNote = defaultCoverUploadedNote, missingNote = 'Not uploaded.' }: { hasCover: boolean; uploadedNote?: string; missingNote?: string }) {
  return (
    <PublishFieldRow kdpLabel="Cover File" kdpPage="KDP Page 2" actions={null}>
      {hasCover ? <span>{uploadedNote}</span> : <span style={{ color: stateColors.warning }}>{missingNote}</span>}
    </PublishFieldRow>
  )
}

export function ChoiceButtons<T extends string>({ options, value, onChange }: { options: readonly { id: T; label: string }[]; value: T; onChange: (v: T) => void }) {
  return (
    <div style={{ display: 'flex', gap: 6 }}>
      {options.map((o) => (
        <button
          key={o.id}
          type="button"
          aria-pressed={o.id === value}
          onClick={() => onChange(o.id)}
          style={{
            ...smallButton,
            border: `1.5px solid ${o.id === value ? uiPalette.terracotta : uiPalette.border}`,
            color: o.id === value ? uiPalette.terracotta : uiPalette.inkMid,
            background: o.id === value ? uiPalette.terracottaGlow : uiPalette.parchmentLight,
          }}
        >
          {o.label}
        </button>
      ))}
    </div>
  )
}

export function PrimaryButton({ children, onClick, disabled, wide }: { children: ReactNode; onClick: () => void; disabled?: boolean; wide?: boolean }) {
  return (
    <button
      type="button"
      onClick={onClick}
      disabled={disabled}
      style={{
        width: wide ? '100%' : undefined,
        marginTop: 14,
        padding: '9px 18px',
        border: 'none',
        borderRadius: 6,
        background: disabled ? uiPalette.border : uiPalette.terracotta,
        color: '#fff',
        fontSize: 14,
        fontFamily: fonts.ui,
        cursor: disabled ? 'default' : 'pointer',
      }}
    >
      {children}
    </button>
  )
}

export function StepGuide({ platform }: { platform: string }) {
  const [open, setOpen] = useState(false)
  const steps = platformSteps(platform, loadServiceSettings().sites)
  if (steps.length === 0) return null
  return (
    <div style={{ marginTop: 18 }}>
      <TextLink onClick={() => setOpen(!open)}>
        Step-by-step guide <span style={{ display: 'inline-block', transform: open ? 'rotate(180deg)' : 'none' }}>▾</span>
      </TextLink>
      {open && (
        <ol style={{ listStyle: 'none', padding: 0, margin: '10px 0 0' }}>
          {steps.map((s, i) => (
            <li key={i} style={{ display: 'flex', gap: 10, alignItems: 'flex-start', margin: '6px 0', fontSize: 13, color: uiPalette.inkMid }}>
              <span
                style={{
                  flexShrink: 0,
                  width: 20,
                  height: 20,
                  borderRadius: '50%',
                  background: uiPalette.terracottaGlow,
                  color: uiPalette.terracotta,
                  fontSize: 11,
                  display: 'inline-flex',
                  alignItems: 'center',
                  justifyContent: 'center',
                }}
              >
                {i + 1}
              </span>
              <span>{s}</span>
            </li>
          ))}
        </ol>
      )}
    </div>
  )
}

// A page count with where it comes from: the exported PDF, or the estimate.
export function PageCountSource({ count }: { count: PrintPageCount }) {
  return (
    <div data-testid="page-count-source" data-source={count.file ? 'file' : 'estimate'} style={{ color: uiPalette.muted, fontSize: 12, fontStyle: 'italic' }}>
      {pageCountSource(count)}
    </div>
  )
}

export function PageCountValue({ count }: { count: PrintPageCount }) {
  return (
    <>
      <span data-testid="page-count">{count.file ? count.pages : `about ${count.pages}`}</span>
      <PageCountSource count={count} />
    </>
  )
}
