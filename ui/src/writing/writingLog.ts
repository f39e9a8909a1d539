// Writing settings and the day-by-day log, kept in the web view's local storage and by the back end.
import { keepText, readKeptText } from '../settings/keptState'

export const SETTINGS_KEY = 'folivra_writing_settings'
export const LOG_KEY = 'folivra_writing_log'
export const LOG_LIMIT = 400

export interface WritingSettings {
  dailyGoal: number | null
  sessionLength: number
  breakLength: number
  streak: number
  streakLastDate: string | null
  timerMuted: boolean
  lastCelebrationDate: string | null
}

export interface WritingLogEntry {
  date: string
  // The project the baseline belongs to: word totals of two books are not comparable.
  project?: string
  startTotal: number
  wordsWritten: number
  goalMet: boolean
  sessions: number
}

const defaults: WritingSettings = {
  dailyGoal: null,
  sessionLength: 25,
  breakLength: 5,
  streak: 0,
  streakLastDate: null,
  timerMuted: false,
  lastCelebrationDate: null,
}

function read(key: string): unknown {
  try {
    const text = readKeptText(key)
    return text === null ? undefined : JSON.parse(text)
  } catch {
    return undefined
  }
}

function write(key: string, value: unknown): void {
  keepText(key, JSON.stringify(value))
}

const num = (v: unknown, d: number | null) => (typeof v === 'number' && Number.isFinite(v) ? v : d)
const text = (v: unknown) => (typeof v === 'string' ? v : null)

export function loadWritingSettings(): WritingSettings {
  const s = read(SETTINGS_KEY)
  if (!s || typeof s !== 'object') return { ...defaults }
  const o = s as Record<string, unknown>
  return {
    dailyGoal: num(o.dailyGoal, null),
    sessionLength: num(o.sessionLength, 25) as number,
    breakLength: num(o.breakLength, 5) as number,
    streak: num(o.streak, 0) as number,
    streakLastDate: text(o.streakLastDate),
    timerMuted: !!o.timerMuted,
    lastCelebrationDate: text(o.lastCelebrationDate),
  }
}

export const saveWritingSettings = (settings: WritingSettings): void => write(SETTINGS_KEY, settings)

const newestFirst = (a: WritingLogEntry, b: WritingLogEntry) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0)

// Only well-formed entries, and never more than the bound, whatever the storage holds.
export function loadWritingLog(): WritingLogEntry[] {
  const v = read(LOG_KEY)
  if (!Array.isArray(v)) return []
  return v
    .filter((e): e is Record<string, unknown> => !!e && typeof e === 'object' && typeof (e as { date?: unknown }).date === 'string')
    .map((e) => ({
      date: e.date as string,
      ...(typeof e.project === 'string' ? { project: e.project } : {}),
      startTotal: num(e.startTotal, 0) as number,
      wordsWritten: num(e.wordsWritten, 0) as number,
      goalMet: !!e.goalMet,
      sessions: num(e.sessions, 0) as number,
    }))
    .sort(newestFirst)
    .slice(0, LOG_LIMIT)
}

export function saveWritingLog(entries: readonly WritingLogEntry[]): void {
  write(LOG_KEY, [...entries].sort(newestFirst).slice(0, LOG_LIMIT))
}

export function todayKey(now: Date = new Date()): string {
  return now.toLocaleDateString('en-CA')
}

export function dayBeforeKey(key: string): string {
  const [y, m, d] = key.split('-').map(Number)
  const date = new Date(y, m - 1, d, 12)
  date.setDate(date.getDate() - 1)
  return todayKey(date)
}

const isToday = (project: string) => (e: WritingLogEntry) => e.date === todayKey() && (e.project ?? '') === project

export function ensureTodayEntry(total: number, project = ''): WritingLogEntry {
  const log = loadWritingLog()
  const found = log.find(isToday(project))
  if (found) return found
  const entry: WritingLogEntry = { date: todayKey(), project, startTotal: total, wordsWritten: 0, goalMet: false, sessions: 0 }
  saveWritingLog([entry, ...log])
  return entry
}

export function recordTodayProgress(total: number, goal: number | null, project = ''): WritingLogEntry {
  ensureTodayEntry(total, project)
  const log = loadWritingLog()
  const entry = log.find(isToday(project))!
  entry.wordsWritten = Math.max(0, total - entry.startTotal)
  if (!entry.goalMet && goal && entry.wordsWritten >= goal) entry.goalMet = true
  saveWritingLog(log)
  return { ...entry }
}

export function recordCompletedSession(project = ''): void {
  const log = loadWritingLog()
  const entry = log.find(isToday(project))
  if (!entry) return
  entry.sessions += 1
  saveWritingLog(log)
}

export function updateStreak(settings: WritingSettings, entry: Pick<WritingLogEntry, 'goalMet'>): WritingSettings {
  if (!settings.dailyGoal) return settings
  const today = todayKey()
  const yesterday = dayBeforeKey(today)
  let s = settings
  if (s.streakLastDate && s.streakLastDate < yesterday) s = { ...s, streak: 0, streakLastDate: null }
  if (entry.goalMet && s.streakLastDate !== today) {
    s = s.streakLastDate === yesterday ? { ...s, streak: s.streak + 1, streakLastDate: today } : { ...s, streak: 1, streakLastDate: today }
  }
  return s
}

// The goal typed into the popover: digits only; nothing or 0 means no goal.
export function parseGoal(text: string): number | null {
  const digits = text.replace(/[^0-9]/g, '')
  const n = digits ? Number(digits) : 0
  return n > 0 ? n : null
}
