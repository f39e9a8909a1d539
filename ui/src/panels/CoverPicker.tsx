import { useRef, useState } from 'react'
import { useProjectStore } from '../stores/projectStore'
import { useUiStore } from '../stores/uiStore'
import { accents, uiPalette } from '../styles/palette'
import { PanelSectionTitle, LinkButton } from './widgets'
import { COVER_ACCEPT, COVER_REFUSED, coverAdvice, coverLargeFileBytes, coverSizeLine, readCoverFile } from './cover'

const outlined = (color: string) =>
  ({ border: `1px solid ${color}`, background: 'transparent', color, borderRadius: 5, padding: '3px 12px', cursor: 'pointer', fontSize: 12.5 }) as const

export function CoverPicker() {
  const cover = useProjectStore((s) => s.metadata.cover)
  const [dragging, setDragging] = useState(false)
  const [confirming, setConfirming] = useState(false)
  const [large, setLarge] = useState(false)
  const input = useRef<HTMLInputElement>(null)

  const accept = async (file: File | undefined) => {
    if (!file) return
    setLarge(file.size > coverLargeFileBytes)
    const read = await readCoverFile(file)
    if (read.ok) useProjectStore.getState().updateMetadata({ cover: read.cover })
    else if (read.refused) useUiStore.getState().showToast(COVER_REFUSED)
  }
  const pick = () => input.current?.click()
  const advice = cover ? coverAdvice(cover.width, cover.height) : null

  return (
    <div data-testid="cover-picker">
      <PanelSectionTitle text="Cover" />
      <input
        ref={input}
        type="file"
        accept={COVER_ACCEPT}
        data-testid="cover-input"
        style={{ display: 'none' }}
        onChange={(e) => {
          void accept(e.target.files?.[0])
          e.target.value = ''
        }}
      />
      {!cover ? (
        <div
          role="button"
          tabIndex={0}
          onClick={pick}
          onKeyDown={(e) => {
            if (e.key === 'Enter' || e.key === ' ') {
              e.preventDefault()
              pick()
            }
          }}
          onDragOver={(e) => {
            e.preventDefault()
            setDragging(true)
          }}
          onDragLeave={() => setDragging(false)}
          onDrop={(e) => {
            e.preventDefault()
            setDragging(false)
            void accept(e.dataTransfer.files[0])
          }}
          style={{
            width: 160,
            height: 240,
            boxSizing: 'border-box',
            border: `1.5px dashed ${dragging ? uiPalette.terracotta : uiPalette.border}`,
            background: dragging ? uiPalette.terracottaGlow : 'transparent',
            borderRadius: 6,
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
            textAlign: 'center',
            padding: 16,
            fontSize: 13,
            color: uiPalette.muted,
            cursor: 'pointer',
          }}
        >
          Drop cover image or click to upload
        </div>
      ) : (
        <div>
          <img
            src={`data:${cover.mimeType};base64,${cover.base64}`}
            alt="Cover"
            style={{ width: 160, height: 'auto', display: 'block', border: `1px solid ${uiPalette.border}` }}
          />
          <div data-testid="cover-size" style={{ fontSize: 12.5, color: uiPalette.inkMid, marginTop: 6 }}>
            {coverSizeLine(cover)}
          </div>
          {advice && (
            <div data-testid="cover-advice" style={{ fontSize: 12.5, color: advice.level === 'warning' ? accents.warning : accents.saving }}>
              {advice.text}
            </div>
          )}
          {large && <div style={{ fontSize: 12.5, fontStyle: 'italic', color: uiPalette.muted }}>Large image — will be compressed during export</div>}
          {!confirming ? (
            <div style={{ display: 'flex', gap: 14, marginTop: 6 }}>
              <LinkButton onClick={pick}>Change</LinkButton>
              <LinkButton color={accents.warning} onClick={() => setConfirming(true)}>
                Remove
              </LinkButton>
            </div>
          ) : (
            <div style={{ marginTop: 6, fontSize: 13, color: uiPalette.ink }}>
              Remove cover?
              <div style={{ display: 'flex', gap: 8, marginTop: 4 }}>
                <button
                  type="button"
                  style={outlined(accents.warning)}
                  onClick={() => {
                    setConfirming(false)
                    setLarge(false)
                    useProjectStore.getState().updateMetadata({ cover: null })
                  }}
                >
                  Remove
                </button>
                <button type="button" style={outlined(uiPalette.inkLight)} onClick={() => setConfirming(false)}>
                  Cancel
                </button>
              </div>
            </div>
          )}
        </div>
      )}
    </div>
  )
}
