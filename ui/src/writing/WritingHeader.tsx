import { forwardRef, useEffect, useImperativeHandle, useState } from 'react'
import { activeChapterOf, totalWordsOf, useProjectStore } from '../stores/projectStore'
import { FocusTimerPopover, TimerButton } from './FocusTimer'
import { playChime, useFocusTimerStore } from './focusTimer'
import { ensureTodayEntry, loadWritingSettings, recordCompletedSession, recordTodayProgress, saveWritingSettings, updateStreak } from './writingLog'
import type { WritingSettings } from './writingLog'

export interface WritingToolsHandle {
  openGoalPopover(): void
}

export const WritingToolsHeader = forwardRef<WritingToolsHandle>(function WritingToolsHeader(_props, ref) {
  const chapter = useProjectStore(activeChapterOf)
  const total = useProjectStore(totalWordsOf)
  const project = useProjectStore((s) => s.filePath ?? '')
  const timer = useFocusTimerStore()
  const [settings, setSettings] = useState<WritingSettings>(loadWritingSettings)
  const [entry, setEntry] = useState(() => ensureTodayEntry(total, project))
  const [timerOpen, setTimerOpen] = useState(false)
  useImperativeHandle(ref, () => ({ openGoalPopover: () => undefined }), [])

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

  const save = (s: WritingSettings) => {
    saveWritingSettings(s)
    setSettings(s)
  }
  return (
    <span style={{ display: 'flex', alignItems: 'center', gap: 16 }}>
      <span style={{ color: '#e8ddd0', overflow: 'hidden', textOverflow: 'ellipsis', maxWidth: 320 }}>{chapter?.title.replace(/\n/g, ' ')}</span>
      <span style={{ flex: 1 }} />
      <span data-testid="words-today" style={{ color: '#a89882', fontSize: 13 }}>
        <span style={{ color: '#e8ddd0' }}>{entry.wordsWritten.toLocaleString()}</span> words today
      </span>
      <span style={{ position: 'relative' }}>
        <TimerButton phase={timer.phase} secondsLeft={timer.secondsLeft} pomodoroCount={timer.pomodoroCount} onClick={() => setTimerOpen(!timerOpen)} />
        {timerOpen && (
          <FocusTimerPopover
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
    </span>
  )
})
