import { useEffect, useState } from 'react'
import { fonts, layers, uiPalette } from '../styles/palette'

export function Badge({ size, radius, letter, shadow }: { size: number; radius: number; letter: number; shadow?: string }) {
  return (
    <div
      style={{
        width: size,
        height: size,
        borderRadius: radius,
        background: `linear-gradient(135deg, ${uiPalette.terracotta}, ${uiPalette.terracottaDark})`,
        boxShadow: shadow,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        fontFamily: fonts.caps,
        fontSize: letter,
        fontWeight: 600,
        color: uiPalette.parchment,
        flexShrink: 0,
        lineHeight: 1,
      }}
    >
      F
    </div>
  )
}

type Phase = 'start' | 'shown' | 'leaving'

// Shown once per run: fades in at 10 ms, out at 700 ms, gone at 1,000 ms.
export function SplashScreen({ onDone }: { onDone: () => void }) {
  const [phase, setPhase] = useState<Phase>('start')
  useEffect(() => {
    const timers = [
      setTimeout(() => setPhase('shown'), 10),
      setTimeout(() => setPhase('leaving'), 700),
      setTimeout(onDone, 1000),
    ]
    return () => timers.forEach(clearTimeout)
  }, [onDone])
  return (
    <div
      data-testid="splash"
      style={{
        position: 'fixed',
        inset: 0,
        zIndex: layers.splash,
        background: uiPalette.dark,
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        justifyContent: 'center',
        gap: 16,
        opacity: phase === 'shown' ? 1 : 0,
        transition: 'opacity 300ms ease',
        pointerEvents: phase === 'shown' ? 'auto' : 'none',
      }}
    >
      <Badge size={64} radius={14} letter={38} shadow="0 6px 24px rgba(163,94,64,0.35)" />
      <div style={{ fontFamily: fonts.caps, fontSize: 24, fontWeight: 500, letterSpacing: '0.22em', color: '#e8ddd0' }}>
        FOLIVRA
      </div>
    </div>
  )
}
