import { useState } from 'react'
import { dialogs } from '../bridge'
import type { UpdateInfo } from '../bridge'
import { fonts, layers, uiPalette } from '../styles/palette'
import { installUpdate } from './appShell'

export function UpdateBanner({ update, onLater }: { update: UpdateInfo; onLater: () => void }) {
  const [installing, setInstalling] = useState(false)

  const install = async () => {
    if (installing) return
    let yes = false
    try {
      yes = await dialogs.ask(
        'Folivra will close, install the update, and reopen. Any unsaved changes will be saved first.',
        { title: `Install update v${update.version}?`, kind: 'info' },
      )
    } catch {
      yes = false
    }
    if (!yes) return
    setInstalling(true)
    try {
      await installUpdate(update)
    } catch {
      setInstalling(false)
    }
  }

  const button = {
    fontFamily: fonts.ui,
    fontSize: 14,
    borderRadius: 4,
    padding: '4px 12px',
    cursor: installing ? 'default' : 'pointer',
  } as const
  return (
    <div
      role="status"
      aria-live="polite"
      style={{
        position: 'fixed',
        right: 24,
        bottom: 24,
        maxWidth: 360,
        zIndex: layers.updateBanner,
        background: uiPalette.dark,
        color: uiPalette.parchmentLight,
        borderLeft: `3px solid ${uiPalette.terracotta}`,
        borderRadius: 6,
        padding: '14px 18px',
        fontFamily: fonts.ui,
      }}
    >
      <div style={{ fontSize: 15 }}>
        Update available: <b>v{update.version}</b>
      </div>
      <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8, marginTop: 10 }}>
        <button
          type="button"
          disabled={installing}
          onClick={onLater}
          style={{ ...button, background: 'transparent', border: `1px solid ${uiPalette.darkMid}` }}
        >
          Later
        </button>
        <button
          type="button"
          disabled={installing}
          onClick={install}
          style={{ ...button, background: uiPalette.terracotta, color: '#fff', border: 'none', opacity: installing ? 0.7 : 1 }}
        >
          {installing ? 'Installing…' : 'Install'}
        </button>
      </div>
    </div>
  )
}
