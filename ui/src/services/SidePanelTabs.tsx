import type { RightPanelTab } from '../stores/uiStore'
import { THEMES, activeThemeOf } from '../model/themes'
import { useThemeStore } from '../stores/themeStore'
import { uiPalette } from '../styles/palette'
import { NOT_YET } from './ServiceDialog'

function ThemeTab() {
  const active = useThemeStore(activeThemeOf)
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
      {THEMES.map((t) => (
        <button
          key={t.id}
          type="button"
          data-testid={`theme-${t.id}`}
          onClick={() => useThemeStore.getState().setTheme(t.id)}
          style={{
            textAlign: 'left',
            padding: '10px 12px',
            borderRadius: 8,
            border: `1px solid ${t.id === active.id ? uiPalette.terracotta : uiPalette.border}`,
            background: t.id === active.id ? uiPalette.terracottaGlow : uiPalette.parchmentLight,
            cursor: 'pointer',
          }}
        >
          <span style={{ display: 'block', fontFamily: t.heading.family, fontSize: 17, color: uiPalette.ink }}>{t.name}</span>
          <span style={{ display: 'block', fontSize: 12.5, color: uiPalette.muted }}>{t.description}</span>
        </button>
      ))}
    </div>
  )
}

export function SidePanelTab({ tab }: { tab: RightPanelTab }) {
  if (tab === 'theme') return <ThemeTab />
  return <p style={{ color: uiPalette.muted, fontStyle: 'italic', fontSize: 13.5, margin: 0 }}>{NOT_YET}</p>
}
