import { useEffect, useState } from 'react'
import { useUiStore } from '../stores/uiStore'
import { fonts, layers, uiPalette } from '../styles/palette'

// One message at a time; a newer toast replaces the text at once and gets its own four seconds.
export function ToastView() {
  const toast = useUiStore((s) => s.toast)
  const dismissToast = useUiStore((s) => s.dismissToast)
  const [visible, setVisible] = useState(false)

  useEffect(() => {
    if (!toast) return
    setVisible(false)
    const timers = [
      setTimeout(() => setVisible(true), 10),
      setTimeout(() => setVisible(false), 4000),
      setTimeout(dismissToast, 4250),
    ]
    return () => timers.forEach(clearTimeout)
  }, [toast?.id, dismissToast])

  if (!toast) return null
  return (
    <div
      role="status"
      data-testid="toast"
      style={{
        position: 'fixed',
        left: '50%',
        bottom: 60,
        transform: `translate(-50%, ${visible ? 0 : 8}px)`,
        opacity: visible ? 1 : 0,
        transition: 'opacity 250ms ease, transform 250ms ease',
        zIndex: layers.toast,
        pointerEvents: 'none',
        background: uiPalette.dark,
        color: uiPalette.parchmentLight,
        padding: '10px 18px',
        borderRadius: 8,
        fontFamily: fonts.ui,
        fontSize: 14,
        letterSpacing: '0.01em',
        boxShadow: '0 8px 24px rgba(0,0,0,0.35)',
        // A long message (a path, say) wraps inside the window instead of running off its edges.
        boxSizing: 'border-box',
        width: 'max-content',
        maxWidth: 'min(720px, calc(100vw - 32px))',
        whiteSpace: 'pre-line',
        overflowWrap: 'anywhere',
      }}
    >
      {toast.message}
    </div>
  )
}
