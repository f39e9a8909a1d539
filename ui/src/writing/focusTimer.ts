import { create } from 'zustand'

export type TimerPhase = 'idle' | 'session' | 'break' | 'done'
export const SESSION_LENGTHS = [15, 20, 25, 30, 45, 60] as const
export const BREAK_LENGTHS = [5, 10, 15] as const

export interface TimerHooks {
  onPhaseEndChime?: (() => void) | null
  onSessionComplete?: (() => void) | null
}

export interface FocusTimerState {
  phase: TimerPhase
  secondsLeft: number
  pomodoroCount: number
  sessionMin: number
  breakMin: number
  onPhaseEndChime: (() => void) | null
  onSessionComplete: (() => void) | null
  start(sessionMin: number, breakMin: number): void
  pause(): void
  resume(): void
  reset(): void
  setHooks(hooks: TimerHooks): void
}

// At most one repeating timer exists, however often a session is started.
let ticking: ReturnType<typeof setInterval> | null = null

export function startTicking(): void {
  if (ticking === null) ticking = setInterval(tick, 1000)
}

export function stopTicking(): void {
  if (ticking !== null) clearInterval(ticking)
  ticking = null
}

export const useFocusTimerStore = create<FocusTimerState>()((set, get) => ({
  phase: 'idle',
  secondsLeft: 0,
  pomodoroCount: 0,
  sessionMin: 25,
  breakMin: 5,
  onPhaseEndChime: null,
  onSessionComplete: null,
  start: (sessionMin, breakMin) => {
    set({ phase: 'session', secondsLeft: sessionMin * 60, sessionMin, breakMin })
    startTicking()
  },
  pause: () => {
    stopTicking()
    set({ phase: 'idle' })
  },
  resume: () => {
    set({ phase: 'session', secondsLeft: get().sessionMin * 60 })
    startTicking()
  },
  reset: () => {
    stopTicking()
    set({ phase: 'idle', secondsLeft: 0 })
  },
  setHooks: (hooks) => set({ onPhaseEndChime: hooks.onPhaseEndChime ?? null, onSessionComplete: hooks.onSessionComplete ?? null }),
}))

export const focusTimerStore = useFocusTimerStore

function tick(): void {
  const s = useFocusTimerStore.getState()
  if (s.phase !== 'session' && s.phase !== 'break') {
    stopTicking()
    return
  }
  if (s.secondsLeft > 1) {
    useFocusTimerStore.setState({ secondsLeft: s.secondsLeft - 1 })
    return
  }
  s.onPhaseEndChime?.()
  if (s.phase === 'session') {
    s.onSessionComplete?.()
    useFocusTimerStore.setState({ phase: 'break', secondsLeft: s.breakMin * 60, pomodoroCount: s.pomodoroCount + 1 })
  } else {
    stopTicking()
    useFocusTimerStore.setState({ phase: 'done', secondsLeft: 0 })
  }
}

export function formatClock(seconds: number): string {
  const m = Math.floor(seconds / 60)
  const s = seconds % 60
  return `${m}:${String(s).padStart(2, '0')}`
}

// Two short rising tones; silent when muted or when the page has no audio.
export function playChime(muted: boolean): void {
  if (muted) return
  try {
    const Ctx = (window as unknown as { AudioContext?: typeof AudioContext }).AudioContext
    if (!Ctx) return
    const ctx = new Ctx()
    const t0 = ctx.currentTime
    const tone = (freq: number, offset: number, length: number) => {
      const osc = ctx.createOscillator()
      const gain = ctx.createGain()
      osc.type = 'sine'
      osc.frequency.value = freq
      gain.gain.setValueAtTime(0, t0 + offset)
      gain.gain.linearRampToValueAtTime(0.18, t0 + offset + 0.01)
      gain.gain.exponentialRampToValueAtTime(0.001, t0 + offset + length)
      osc.connect(gain)
      gain.connect(ctx.destination)
      osc.start(t0 + offset)
      osc.stop(t0 + offset + length + 0.05)
    }
    tone(660, 0, 0.5)
    tone(990, 0.08, 0.55)
    setTimeout(() => void ctx.close().catch(() => undefined), 800)
  } catch {
    // A chime that cannot play is no fault of the author's.
  }
}
