import { useState } from 'react'
import { uiPalette } from '../styles/palette'
import { AnchoredPopover } from './AnchoredPopover'
import { BREAK_LENGTHS, SESSION_LENGTHS, formatClock } from './focusTimer'
import type { TimerPhase } from './focusTimer'

const running = (p: TimerPhase) => p === 'session' || p === 'break'
const breakGreen = '#7a9a6a'

export function TimerButton({ phase, secondsLeft, pomodoroCount, onClick }: { phase: TimerPhase; secondsLeft: number; pomodoroCount: number; onClick: () => void }) {
  return (
    <button
      type="button"
      data-testid="timer-button"
      title={running(phase) ? 'Timer running' : 'Focus timer'}
      onClick={onClick}
      style={{ border: 'none', background: 'transparent', cursor: 'pointer', fontSize: 13.5, color: phase === 'break' ? breakGreen : '#a89882', display: 'inline-flex', gap: 6, alignItems: 'center' }}
    >
      <span aria-hidden>⏱</span>
      {running(phase) ? <span>{formatClock(secondsLeft)}</span> : pomodoroCount > 0 ? <span style={{ color: '#8a6a52' }}>🍅 {pomodoroCount}</span> : null}
    </button>
  )
}

export const popoverStyle = {
  width: 240,
  boxSizing: 'border-box',
  padding: 14,
  borderRadius: 8,
  background: uiPalette.parchmentLight,
  color: uiPalette.ink,
  border: `1px solid ${uiPalette.border}`,
  boxShadow: '0 8px 24px rgba(0,0,0,0.25)',
  zIndex: 50,
  whiteSpace: 'normal',
} as const

const choice = (active: boolean) =>
  ({
    padding: '3px 6px',
    borderRadius: 4,
    fontSize: 12,
    cursor: 'pointer',
    border: `1px solid ${active ? uiPalette.terracotta : uiPalette.border}`,
    background: active ? uiPalette.terracottaGlow : 'transparent',
    color: active ? uiPalette.terracotta : uiPalette.inkMid,
  }) as const

const action = { border: `1px solid ${uiPalette.terracotta}`, background: uiPalette.terracotta, color: '#fff', borderRadius: 5, padding: '5px 12px', cursor: 'pointer', fontSize: 13 } as const
const secondary = { ...action, background: 'transparent', color: uiPalette.terracotta } as const

export function FocusTimerPopover(props: {
  anchor: React.RefObject<HTMLElement | null>
  settings: { sessionLength: number; breakLength: number; timerMuted: boolean }
  phase: TimerPhase
  secondsLeft: number
  onMuteToggle: () => void
  onStart: (sessionMin: number, breakMin: number) => void
  onPause: () => void
  onReset: () => void
  onResume: () => void
  onClose: () => void
}) {
  const { settings, phase } = props
  const [session, setSession] = useState(settings.sessionLength)
  const [brk, setBrk] = useState(settings.breakLength)
  return (
    <AnchoredPopover anchor={props.anchor} label="Focus Timer" testId="focus-timer" style={popoverStyle} onClose={props.onClose}>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 10 }}>
        <strong style={{ fontWeight: 500 }}>Focus Timer</strong>
        <button
          type="button"
          title={settings.timerMuted ? 'Unmute chime' : 'Mute chime'}
          onClick={props.onMuteToggle}
          style={{ border: 'none', background: 'transparent', cursor: 'pointer', fontSize: 15 }}
        >
          {settings.timerMuted ? '🔇' : '🔊'}
        </button>
      </div>
      {running(phase) && (
        <div style={{ textAlign: 'center' }}>
          <div data-testid="timer-clock" style={{ fontSize: 34, color: phase === 'break' ? breakGreen : uiPalette.ink }}>
            {formatClock(props.secondsLeft)}
          </div>
          <div style={{ fontSize: 12.5, color: uiPalette.muted, marginBottom: 10 }}>{phase === 'break' ? 'Break time' : 'Focus'}</div>
          <div style={{ display: 'flex', gap: 8, justifyContent: 'center' }}>
            <button type="button" style={secondary} onClick={props.onPause}>Pause</button>
            <button type="button" style={secondary} onClick={props.onReset}>Reset</button>
          </div>
        </div>
      )}
      {phase === 'done' && (
        <div style={{ textAlign: 'center' }}>
          <div style={{ fontSize: 18, marginBottom: 10 }}>Ready?</div>
          <button type="button" style={action} onClick={props.onResume}>Start next session</button>
        </div>
      )}
      {phase === 'idle' && (
        <div>
          <div style={{ fontSize: 12.5, color: uiPalette.inkMid, marginBottom: 4 }}>Session</div>
          <div style={{ display: 'flex', flexWrap: 'wrap', gap: 4, marginBottom: 10 }}>
            {SESSION_LENGTHS.map((m) => (
              <button key={m} type="button" aria-pressed={m === session} style={choice(m === session)} onClick={() => setSession(m)}>{m} min</button>
            ))}
          </div>
          <div style={{ fontSize: 12.5, color: uiPalette.inkMid, marginBottom: 4 }}>Break</div>
          <div style={{ display: 'flex', gap: 4, marginBottom: 12 }}>
            {BREAK_LENGTHS.map((m) => (
              <button key={m} type="button" aria-pressed={m === brk} style={choice(m === brk)} onClick={() => setBrk(m)}>{m} min</button>
            ))}
          </div>
          <button type="button" style={{ ...action, width: '100%' }} onClick={() => props.onStart(session, brk)}>Start</button>
        </div>
      )}
    </AnchoredPopover>
  )
}
