// The lasting warning that the typing since the last save cannot be saved: the application behind
// the page is gone (the page's storage keeps the typing for its next start, where it has room), or
// it does not keep the typing. It stays until that changes, unlike a
// toast, so an author who looks away for a minute still sees it.
import { useEffect, useState } from 'react'
import { backEndAnswering, onBackEndAnswering } from '../bridge'
import { useProjectStore } from '../stores/projectStore'
import { useUiStore } from '../stores/uiStore'
import { fonts, layers, uiPalette } from '../styles/palette'

export const BACK_END_GONE =
  'Folivra is not answering: it may have stopped. Nothing can be saved until it answers again. What you type is kept in this browser: start Folivra again and it offers the typing.'
export const BACK_END_GONE_ONLY_HERE =
  'Folivra is not answering: it may have stopped. Nothing can be saved until it answers again, and this browser has no room to keep what you typed since the last save: it is only in this page. Keep this page open, or copy what you need.'

export function BackEndWarning() {
  const [answering, setAnswering] = useState(backEndAnswering)
  const notKept = useUiStore((s) => s.typingNotKept)
  const onlyHere = useUiStore((s) => s.typingOnlyInPage)
  const unsaved = useProjectStore((s) => s.hasUnsavedChanges)
  useEffect(() => {
    setAnswering(backEndAnswering())
    return onBackEndAnswering(setAnswering)
  }, [])
  const reason = notKept?.replace(/^Could not keep the typing: /, '')
  const text = !answering ? (onlyHere ? BACK_END_GONE_ONLY_HERE : BACK_END_GONE) : reason && unsaved ? `Your typing since the last save is not being kept (${reason}). Save to keep it.` : null
  if (!text) return null
  return (
    <div
      role="alert"
      data-testid="back-end-warning"
      style={{
        position: 'fixed',
        top: 12,
        left: '50%',
        transform: 'translateX(-50%)',
        maxWidth: 640,
        zIndex: layers.updateBanner,
        background: '#7a2e1f',
        color: uiPalette.parchmentLight,
        borderRadius: 6,
        padding: '10px 16px',
        fontFamily: fonts.ui,
        fontSize: 14,
        lineHeight: 1.4,
        boxShadow: '0 6px 18px rgba(0,0,0,0.3)',
      }}
    >
      {text}
    </div>
  )
}
