import { useEffect, useRef, useState } from 'react'
import { uiPalette } from '../styles/palette'
import { AnchoredPopover } from './AnchoredPopover'
import { popoverStyle } from './FocusTimer'
import { parseGoal } from './writingLog'

const QUICK_GOALS = [500, 1000, 2000, 3000] as const
const PARTICLE_COLOURS = ['#a35e40', '#c4953a', '#7a9a6a'] as const
export const CELEBRATION_MS = 1700

const keyframes = `
@keyframes folivra-wc-pulse { 0% { transform: scale(1) } 50% { transform: scale(1.1) } 100% { transform: scale(1) } }
@keyframes folivra-particle-rise {
  0% { transform: translate(0, 0); opacity: 1 }
  100% { transform: translate(var(--drift), -60px); opacity: 0 }
}`

// Ten particles rising from the progress bar; their randomness is drawn once per celebration.
function Particles() {
  const [particles] = useState(() =>
    Array.from({ length: 10 }, (_, i) => ({
      colour: PARTICLE_COLOURS[i % 3],
      left: 10 + ((8 * i) % 80),
      drift: (i - 5) * 6 + (Math.random() * 10 - 5),
      delay: i * 40 + Math.random() * 120,
      size: 3 + Math.random() * 2,
    })),
  )
  return (
    <>
      {particles.map((p, i) => (
        <span
          key={i}
          data-testid="goal-particle"
          style={{
            position: 'absolute',
            left: `${p.left}%`,
            bottom: 0,
            width: p.size,
            height: p.size,
            borderRadius: '50%',
            background: p.colour,
            opacity: 0,
            ['--drift' as string]: `${p.drift}px`,
            animation: `folivra-particle-rise 1.5s ease-out ${p.delay}ms forwards`,
            pointerEvents: 'none',
          }}
        />
      ))}
    </>
  )
}

export function DailyGoalButton({ wordsWritten, goal, goalMet, celebrating, onClick }: {
  wordsWritten: number
  goal: number | null
  goalMet: boolean
  celebrating: boolean
  onClick: () => void
}) {
  const pulse = celebrating ? { display: 'inline-block', animation: 'folivra-wc-pulse 0.3s ease-in-out' } : { display: 'inline-block' }
  return (
    <button
      type="button"
      title="Click to set a daily goal"
      data-testid="daily-goal-button"
      onClick={onClick}
      style={{ background: 'none', border: 'none', cursor: 'pointer', padding: 0, fontSize: 13, color: '#a89882', textAlign: 'left' }}
    >
      <style>{keyframes}</style>
      {goal ? (
        <span style={{ display: 'flex', flexDirection: 'column', gap: 3 }}>
          <span data-testid="words-today" style={pulse}>
            <span style={{ color: '#e8ddd0' }}>{wordsWritten.toLocaleString()}</span>
            <span style={{ color: '#6b5e50' }}>
              {' / '}
              {goal.toLocaleString()}
            </span>
          </span>
          <span style={{ position: 'relative', width: 100, height: 3, background: 'rgba(255,255,255,0.12)', borderRadius: 2 }}>
            <span
              data-testid="goal-progress"
              style={{
                position: 'absolute',
                left: 0,
                top: 0,
                bottom: 0,
                borderRadius: 2,
                width: `${Math.min(100, (wordsWritten / goal) * 100)}%`,
                background: goalMet ? '#7a9a6a' : uiPalette.terracotta,
                transition: 'width 0.5s, background 0.5s',
              }}
            />
            {celebrating && <Particles />}
          </span>
        </span>
      ) : (
        <span data-testid="words-today" style={pulse}>
          <span style={{ color: '#e8ddd0' }}>{wordsWritten.toLocaleString()}</span> words today
        </span>
      )}
    </button>
  )
}

export function StreakBadge({ streak }: { streak: number }) {
  return (
    <span data-testid="streak-badge" title={`${streak}-day writing streak! Keep it going.`} style={{ color: '#c4953a', fontSize: 13 }}>
      🔥 {streak}
    </span>
  )
}

const action = { border: `1px solid ${uiPalette.terracotta}`, background: uiPalette.terracotta, color: '#fff', borderRadius: 5, padding: '5px 12px', cursor: 'pointer', fontSize: 13 } as const

export function DailyGoalPopover({ anchor, goal, onSet, onClose }: {
  anchor: React.RefObject<HTMLElement | null>
  goal: number | null
  onSet: (goal: number | null) => void
  onClose: () => void
}) {
  const input = useRef<HTMLInputElement>(null)
  const [text, setText] = useState(goal ? String(goal) : '')
  useEffect(() => input.current?.focus(), [])
  return (
    <AnchoredPopover anchor={anchor} label="Daily goal" testId="daily-goal-popover" style={popoverStyle} onClose={onClose}>
      <div style={{ fontWeight: 600, marginBottom: 8 }}>Daily goal</div>
      <input
        ref={input}
        aria-label="Words per day"
        inputMode="numeric"
        placeholder="0"
        value={text}
        onChange={(e) => setText(e.target.value)}
        style={{ width: '100%', boxSizing: 'border-box', padding: '5px 8px', border: `1px solid ${uiPalette.border}`, borderRadius: 5, fontSize: 14 }}
      />
      <div style={{ fontSize: 12, color: uiPalette.inkLight, margin: '4px 0 10px' }}>words per day</div>
      <div style={{ display: 'flex', gap: 6, marginBottom: 12 }}>
        {QUICK_GOALS.map((n) => (
          <button
            key={n}
            type="button"
            onClick={() => setText(String(n))}
            style={{ padding: '3px 6px', borderRadius: 4, fontSize: 12, cursor: 'pointer', border: `1px solid ${uiPalette.border}`, background: 'transparent', color: uiPalette.inkMid }}
          >
            {n.toLocaleString()}
          </button>
        ))}
      </div>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
        <button type="button" style={action} onClick={() => onSet(parseGoal(text))}>
          Set Goal
        </button>
        {goal !== null && (
          <button type="button" onClick={() => onSet(null)} style={{ background: 'none', border: 'none', color: uiPalette.inkLight, cursor: 'pointer', fontSize: 12 }}>
            Clear goal
          </button>
        )}
      </div>
    </AnchoredPopover>
  )
}

// The active chapter's title, renamed in place; template chapters keep a plain title.
export function WritingChapterTitle({ title, templated, onRename }: { title: string; templated: boolean; onRename: (title: string) => void }) {
  const [editing, setEditing] = useState(false)
  const [text, setText] = useState(title)
  const field = useRef<HTMLInputElement>(null)
  // Escape turns the field back without committing, even if the browser reports a blur on removal.
  const cancelled = useRef(false)
  useEffect(() => {
    if (editing) field.current?.select()
  }, [editing])
  const shown = title.replace(/\n/g, ' ')
  if (templated) return <span style={{ color: '#e8ddd0' }}>{shown}</span>
  if (!editing)
    return (
      <button
        type="button"
        title="Click to rename chapter"
        data-testid="writing-chapter-title"
        onClick={() => {
          setText(title)
          cancelled.current = false
          setEditing(true)
        }}
        style={{ background: 'none', border: 'none', padding: 0, cursor: 'text', color: '#e8ddd0', fontSize: 'inherit', fontFamily: 'inherit', maxWidth: 320, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}
      >
        {shown}
      </button>
    )
  const commit = () => {
    if (cancelled.current) return
    const next = text.trim()
    if (next && next !== title) onRename(next)
    setEditing(false)
  }
  return (
    <input
      ref={field}
      aria-label="Chapter title"
      value={text}
      onChange={(e) => setText(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === 'Enter') commit()
        else if (e.key === 'Escape') {
          cancelled.current = true
          setText(title)
          setEditing(false)
        }
      }}
      style={{ background: 'rgba(255,255,255,0.08)', border: '1px solid #6b5e50', borderRadius: 4, color: '#e8ddd0', fontSize: 'inherit', padding: '1px 6px', width: 320 }}
    />
  )
}
