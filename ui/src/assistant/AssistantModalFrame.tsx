// The frame of the four assistant dialogs, with their waiting and error views.
import { useEffect } from 'react'
import type { ReactNode } from 'react'
import { fonts, layers, uiPalette } from '../styles/palette'
import { stateColors } from '../publish/rows'
import { groupDigits } from '../publish/listing'
import { kShortManuscriptWords } from './prompts'

// The whole-window shade under the publishing helper and the assistant dialogs.
export const dialogBackdrop = {
  position: 'fixed',
  inset: 0,
  zIndex: layers.dialog,
  background: 'rgba(30,24,16,0.6)',
  backdropFilter: 'blur(2px)',
  display: 'flex',
  justifyContent: 'center',
} as const

export function CloseButton({ onClose }: { onClose: () => void }) {
  return (
    <button
      type="button"
      aria-label="Close"
      onClick={onClose}
      style={{ position: 'absolute', top: 14, right: 16, border: 'none', background: 'transparent', fontSize: 16, color: uiPalette.inkLight, cursor: 'pointer' }}
    >
      ✕
    </button>
  )
}

export function useEscapeKey(active: boolean, onEscape: () => void): void {
  useEffect(() => {
    if (!active) return
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onEscape()
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [active, onEscape])
}

export function AssistantModalFrame({
  title,
  subtitle,
  width,
  onClose,
  children,
  testId,
}: {
  title: string
  subtitle: string
  width: number
  onClose: () => void
  children: ReactNode
  testId?: string
}) {
  useEscapeKey(true, onClose)
  return (
    <div
      data-testid={testId}
      onClick={(e) => e.target === e.currentTarget && onClose()}
      style={{ ...dialogBackdrop, overflowY: 'auto', alignItems: 'flex-start', paddingTop: 40 }}
    >
      <div
        role="dialog"
        aria-label={title}
        style={{
          width,
          maxWidth: '100vw',
          maxHeight: '85vh',
          overflowY: 'auto',
          background: uiPalette.parchment,
          borderRadius: 12,
          border: `1px solid ${uiPalette.border}`,
          boxShadow: '0 24px 64px rgba(0,0,0,0.4)',
          padding: '24px 28px',
          position: 'relative',
          boxSizing: 'border-box',
        }}
      >
        <CloseButton onClose={onClose} />
        <h2 style={{ margin: 0, fontFamily: fonts.display, fontSize: 24, fontWeight: 500, color: uiPalette.ink }}>{title}</h2>
        <div style={{ fontStyle: 'italic', color: uiPalette.muted, fontSize: 14, marginTop: 2, marginBottom: 16 }}>{subtitle}</div>
        {children}
      </div>
    </div>
  )
}

export function GroupLabel({ text }: { text: string }) {
  return (
    <div style={{ fontSize: 11, letterSpacing: '0.12em', textTransform: 'uppercase', color: uiPalette.muted, margin: '14px 0 8px', fontFamily: fonts.technical }}>
      {text}
    </div>
  )
}

export function WaitingView({ title, estimate, children }: { title: string; estimate: string; children?: ReactNode }) {
  return (
    <div data-testid="assistant-waiting" style={{ textAlign: 'center', padding: '28px 0' }}>
      <div
        style={{
          width: 32,
          height: 32,
          margin: '0 auto 14px',
          borderRadius: '50%',
          border: `3px solid ${uiPalette.borderLight}`,
          borderTopColor: uiPalette.terracotta,
          animation: 'folivra-spin 0.9s linear infinite',
        }}
      />
      <div style={{ fontFamily: fonts.display, fontSize: 19, color: uiPalette.ink }}>{title}</div>
      <div style={{ color: uiPalette.muted, fontSize: 13, marginTop: 4 }}>{estimate}</div>
      {children}
      <div style={{ height: 3, background: uiPalette.borderLight, margin: '16px auto 0', width: '70%', overflow: 'hidden', borderRadius: 2 }}>
        <div style={{ height: 3, width: '33%', background: uiPalette.terracotta, animation: 'folivra-progress 1.6s ease-in-out infinite' }} />
      </div>
    </div>
  )
}

export function ErrorView({ heading, message, onBack, onRetry }: { heading: string; message: string; onBack: () => void; onRetry: () => void }) {
  return (
    <div data-testid="assistant-error">
      <div style={{ border: `1px solid ${stateColors.error}`, background: 'rgba(192,112,88,0.06)', borderRadius: 6, padding: '12px 14px', color: uiPalette.ink }}>
        <b style={{ color: stateColors.error }}>{heading}</b>
        <div style={{ marginTop: 4, fontSize: 14 }}>{message || 'Unknown error.'}</div>
      </div>
      <div style={{ display: 'flex', gap: 8, marginTop: 14 }}>
        <DialogButton onClick={onBack}>Back</DialogButton>
        <DialogButton primary onClick={onRetry}>
          Try Again
        </DialogButton>
      </div>
    </div>
  )
}

export function DialogButton({ children, onClick, primary, disabled }: { children: ReactNode; onClick: () => void; primary?: boolean; disabled?: boolean }) {
  return (
    <button
      type="button"
      onClick={onClick}
      disabled={disabled}
      style={{
        padding: '8px 16px',
        borderRadius: 6,
        border: primary ? 'none' : `1px solid ${uiPalette.border}`,
        background: disabled ? uiPalette.border : primary ? uiPalette.terracotta : uiPalette.parchmentLight,
        color: primary ? '#fff' : uiPalette.inkMid,
        fontSize: 14,
        fontFamily: fonts.ui,
        cursor: disabled ? 'default' : 'pointer',
        opacity: disabled ? 0.7 : 1,
      }}
    >
      {children}
    </button>
  )
}

export function ButtonRow({ children }: { children: ReactNode }) {
  return <div style={{ display: 'flex', gap: 8, marginTop: 16, flexWrap: 'wrap', alignItems: 'center' }}>{children}</div>
}

export function NoticeBox({ children, color = stateColors.warning, tint = 'rgba(196,149,58,0.06)' }: { children: ReactNode; color?: string; tint?: string }) {
  return <div style={{ border: `1px solid ${color}`, background: tint, borderRadius: 6, padding: '12px 14px', fontSize: 14 }}>{children}</div>
}

// The question a dialog asks before it sends a very short manuscript.
export function ShortManuscriptNotice({ words, advice, adviceFirst, onCancel, onForce }: { words: number; advice: string; adviceFirst: boolean; onCancel: () => void; onForce: () => void }) {
  const minimum = `Folivri works best with at least ${groupDigits(kShortManuscriptWords)} words.`
  return (
    <>
      <NoticeBox>
        <div>Your manuscript is very short ({groupDigits(words)} words).</div>
        <div>{adviceFirst ? `${advice} ${minimum}` : `${minimum} ${advice}`}</div>
      </NoticeBox>
      <ButtonRow>
        <DialogButton onClick={onCancel}>Cancel</DialogButton>
        <DialogButton primary onClick={onForce}>
          Generate Anyway
        </DialogButton>
      </ButtonRow>
    </>
  )
}

export function SaveCloseButton({ saved, onClick }: { saved: boolean; onClick: () => void }) {
  return (
    <DialogButton primary onClick={onClick}>
      {saved ? 'Saved ✓' : 'Save & Close'}
    </DialogButton>
  )
}
