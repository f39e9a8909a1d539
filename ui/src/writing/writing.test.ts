import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { formatClock, useFocusTimerStore } from './focusTimer'
import { LOG_KEY, dayBeforeKey, ensureTodayEntry, loadWritingLog, loadWritingSettings, parseGoal, recordTodayProgress, saveWritingLog, todayKey, updateStreak } from './writingLog'
import { readSealed, storeSealed } from '../settings/sealedStorage'

beforeEach(() => localStorage.clear())
afterEach(() => {
  useFocusTimerStore.getState().reset()
  vi.useRealTimers()
})

describe('focus timer', () => {
  it.each([[0, '0:00'], [65, '1:05'], [1500, '25:00'], [3600, '60:00']])('clock of %i', (s, t) => expect(formatClock(s)).toBe(t))

  it('runs a session, a break, and ends ready', () => {
    vi.useFakeTimers()
    const chime = vi.fn()
    const done = vi.fn()
    const t = useFocusTimerStore.getState()
    t.setHooks({ onPhaseEndChime: chime, onSessionComplete: done })
    const count = t.pomodoroCount
    t.start(15, 5)
    t.start(15, 5) // a second start never doubles the ticking
    vi.advanceTimersByTime(899_000)
    expect(useFocusTimerStore.getState().secondsLeft).toBe(1)
    vi.advanceTimersByTime(1000)
    expect(useFocusTimerStore.getState()).toMatchObject({ phase: 'break', secondsLeft: 300, pomodoroCount: count + 1 })
    expect([chime.mock.calls.length, done.mock.calls.length]).toEqual([1, 1])
    vi.advanceTimersByTime(300_000)
    expect(useFocusTimerStore.getState()).toMatchObject({ phase: 'done', secondsLeft: 0 })
    expect(chime).toHaveBeenCalledTimes(2)
    useFocusTimerStore.getState().resume()
    expect(useFocusTimerStore.getState()).toMatchObject({ phase: 'session', secondsLeft: 900 })
    useFocusTimerStore.getState().pause()
    vi.advanceTimersByTime(5000)
    expect(useFocusTimerStore.getState()).toMatchObject({ phase: 'idle', secondsLeft: 900, pomodoroCount: count + 1 })
  })
})

describe('writing log', () => {
  it('keeps baselines per project', () => {
    ensureTodayEntry(1000, '/a.bookproject')
    expect(recordTodayProgress(1200, null, '/a.bookproject').wordsWritten).toBe(200)
    ensureTodayEntry(50, '/b.bookproject')
    expect(recordTodayProgress(60, null, '/b.bookproject').wordsWritten).toBe(10)
    expect(recordTodayProgress(900, 100, '/a.bookproject')).toMatchObject({ wordsWritten: 0, goalMet: false })
  })

  it('never clears a met goal and never goes below zero', () => {
    ensureTodayEntry(100)
    expect(recordTodayProgress(150, 50).goalMet).toBe(true)
    expect(recordTodayProgress(10, 50)).toMatchObject({ wordsWritten: 0, goalMet: true })
  })

  it('keeps at most 400 days, dropping the oldest, and bounds what it loads', () => {
    const days = Array.from({ length: 450 }, (_, i) => ({ date: `2020-${String(1 + (i % 12)).padStart(2, '0')}-${String(1 + (i % 28)).padStart(2, '0')}x${i}`, startTotal: 0, wordsWritten: 0, goalMet: false, sessions: 0 }))
    storeSealed(LOG_KEY, JSON.stringify([...days, 7, null, { date: 3 }]))
    expect(loadWritingLog()).toHaveLength(400)
    saveWritingLog(days)
    expect(JSON.parse(readSealed(LOG_KEY)!)).toHaveLength(400)
  })

  it('loads defaults for bad settings', () => {
    storeSealed('folivra_writing_settings', '{"dailyGoal":"500","timerMuted":1}')
    expect(loadWritingSettings()).toMatchObject({ dailyGoal: null, sessionLength: 25, timerMuted: true })
  })

  it.each([['1,000', 1000], ['abc', null], ['0', null], ['750', 750]])('goal %j', (t, g) => expect(parseGoal(t)).toBe(g))

  it('counts the streak', () => {
    const today = todayKey()
    const yesterday = dayBeforeKey(today)
    const base = loadWritingSettings()
    expect(updateStreak({ ...base, dailyGoal: 10, streak: 3, streakLastDate: yesterday }, { goalMet: true })).toMatchObject({ streak: 4, streakLastDate: today })
    expect(updateStreak({ ...base, dailyGoal: 10, streak: 3, streakLastDate: dayBeforeKey(yesterday) }, { goalMet: false })).toMatchObject({ streak: 0, streakLastDate: null })
    const noGoal = { ...base, streak: 3, streakLastDate: '2000-01-01' }
    expect(updateStreak(noGoal, { goalMet: true })).toBe(noGoal)
  })
})
