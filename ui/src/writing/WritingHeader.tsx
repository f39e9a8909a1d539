import { forwardRef, useEffect, useImperativeHandle, useRef, useState } from 'react'
import { activeChapterOf, chapterNumberOf, totalWordsOf, useProjectStore } from '../stores/projectStore'
import { shownChapterTitle } from '../model/chapters'
import { useUiStore } from '../stores/uiStore'
import { CELEBRATION_MS, DailyGoalButton, DailyGoalPopover, StreakBadge, WritingChapterTitle } from './DailyGoal'
import { FocusTimerPopover, TimerButton } from './FocusTimer'
import { playChime, useFocusTimerStore } from './focusTimer'
import { ensureTodayEntry, loadWritingSettings, recordCompletedSession, recordTodayProgress, saveWritingSettings, updateStreak } from './writingLog'
import type { WritingSettings } from './writingLog'

export interface WritingToolsHandle {
  openGoalPopover(): void
}

export const WritingToolsHeader = forwardRef<WritingToolsHandle>(function WritingToolsHeader(_props, ref) {
  const chapter = useProjectStore(activeChapterOf)
  const number = useProjectStore((s) => (chapter ? chapterNumberOf(s, chapter.id) : null))
  const total = useProjectStore(totalWordsOf)
  const project = useProjectStore((s) => s.filePath ?? '')
  const timer = useFocusTimerStore()
  const [settings, setSettings] = useState<WritingSettings>(loadWritingSettings)
  const [entry, setEntry] = useState(() => ensureTodayEntry(total, project))
  const [timerOpen, setTimerOpen] = useState(false)
  const [goalOpen, setGoalOpen] = useState(false)
  const [celebrating, setCelebrating] = useState(false)
  const updateTitle = useProjectStore((s) => s.updateChapterTitle)
  const goalAnchor = useRef<HTMLSpanElement>(null)
  const timerAnchor = useRef<HTMLSpanElement>(null)
  useImperativeHandle(ref, () => ({ openGoalPopover: () => setGoalOpen(true) }), [])

  useEffect(() => setEntry(recordTodayProgress(total, settings.dailyGoal, project)), [total, settings.dailyGoal, project])
  useEffect(() => {
    const s = updateStreak(settings, entry)
    if (s !== settings) {
      saveWritingSettings(s)
      setSettings(s)
    }
  }, [entry.goalMet, entry.date]) // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    useFocusTimerStore.getState().setHooks({ onPhaseEndChime: () => playChime(settings.timerMuted), onSessionComplete: () => recordCompletedSession(project) })
    return () => useFocusTimerStore.getState().setHooks({})
  }, [settings.timerMuted, project])

  // Each day's goal is celebrated once, across restarts too.
  useEffect(() => {
    if (!settings.dailyGoal || !entry.goalMet || settings.lastCelebrationDate === entry.date) return
    save({ ...settings, lastCelebrationDate: entry.date })
    setCelebrating(true)
  }, [entry.goalMet, entry.date, settings.dailyGoal]) // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (!celebrating) return
    const t = setTimeout(() => setCelebrating(false), CELEBRATION_MS)
    return () => clearTimeout(t)
  }, [celebrating])

  function save(s: WritingSettings) {
    saveWritingSettings(s)
    setSettings(s)
  }
  return (
    <span style={{ display: 'flex', alignItems: 'center', gap: 16 }}>
      {chapter && <WritingChapterTitle key={chapter.id} title={shownChapterTitle(chapter, number) || chapter.title} templated={!!chapter.templateId} onRename={(t) => updateTitle(chapter.id, t)} />}
      <span style={{ flex: 1 }} />
      <span ref={goalAnchor} style={{ position: 'relative' }}>
        <DailyGoalButton
          wordsWritten={entry.wordsWritten}
          goal={settings.dailyGoal}
          goalMet={entry.goalMet}
          celebrating={celebrating}
          onClick={() => setGoalOpen(!goalOpen)}
        />
        {goalOpen && (
          <DailyGoalPopover
            anchor={goalAnchor}
            goal={settings.dailyGoal}
            onSet={(dailyGoal) => {
              save({ ...settings, dailyGoal })
              setGoalOpen(false)
            }}
            onClose={() => setGoalOpen(false)}
          />
        )}
      </span>
      {settings.dailyGoal && settings.streak > 0 ? <StreakBadge streak={settings.streak} /> : null}
      <span ref={timerAnchor} style={{ position: 'relative' }}>
        <TimerButton phase={timer.phase} secondsLeft={timer.secondsLeft} pomodoroCount={timer.pomodoroCount} onClick={() => setTimerOpen(!timerOpen)} />
        {timerOpen && (
          <FocusTimerPopover
            anchor={timerAnchor}
            settings={settings}
            phase={timer.phase}
            secondsLeft={timer.secondsLeft}
            onMuteToggle={() => save({ ...settings, timerMuted: !settings.timerMuted })}
            onStart={(sessionLength, breakLength) => {
              save({ ...settings, sessionLength, breakLength })
              useFocusTimerStore.getState().start(sessionLength, breakLength)
              setTimerOpen(false)
            }}
            onPause={() => useFocusTimerStore.getState().pause()}
            onReset={() => useFocusTimerStore.getState().reset()}
            onResume={() => useFocusTimerStore.getState().resume()}
            onClose={() => setTimerOpen(false)}
          />
        )}
      </span>
      <NotesButton />
    </span>
  )
})

// The notes panel's own button: Ctrl+Shift+N is taken by most desktop browsers for a new window.
function NotesButton() {
  const open = useUiStore((s) => s.notesPanelOpen)
  const hasNotes = useProjectStore((s) => (activeChapterOf(s)?.notes ?? '').trim() !== '')
  return (
    <button
      type="button"
      data-testid="notes-button"
      aria-pressed={open}
      title={open ? 'Hide chapter notes (Ctrl+Shift+N)' : 'Chapter notes (Ctrl+Shift+N)'}
      onClick={() => useUiStore.getState().toggleNotesPanel()}
      style={{ border: 'none', background: 'transparent', cursor: 'pointer', fontSize: 13.5, color: open ? '#8a6a52' : '#a89882', display: 'inline-flex', gap: 6, alignItems: 'center' }}
    >
      <span aria-hidden>✎</span>
      <span>Notes{hasNotes ? ' •' : ''}</span>
    </button>
  )
}
