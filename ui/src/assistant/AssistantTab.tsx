// The side panel's assistant tab: the four features as cards with what each has saved, and the
// address of the assistant service.
import { useEffect, useState } from 'react'
import { FieldLabel, PanelTextInput } from '../panels/widgets'
import { useProjectStore } from '../stores/projectStore'
import { useUiStore } from '../stores/uiStore'
import { fonts, uiPalette } from '../styles/palette'
import { loadServiceSettings } from '../settings/serviceSettings'
import { stateColors } from '../publish/rows'
import { assistantEndpoint, messages, readAssistantAddress, writeAssistantAddress } from './client'
import { assistantFeatures, featureStatus } from './assistantStatus'

function FeatureCard({ feature, status }: { feature: (typeof assistantFeatures)[number]; status: string | null }) {
  const [hover, setHover] = useState(false)
  return (
    <div
      data-testid={`assistant-card-${feature.id}`}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{ border: `1px solid ${hover ? uiPalette.terracotta : uiPalette.border}`, borderRadius: 6, background: uiPalette.parchmentLight, padding: '10px 12px' }}
    >
      <div style={{ fontFamily: fonts.ui, fontSize: 14, fontWeight: 500, color: uiPalette.ink }}>{feature.title}</div>
      <div style={{ fontSize: 12, color: uiPalette.inkMid, margin: '3px 0 8px' }}>{feature.description}</div>
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, flexWrap: 'wrap' }}>
        <button
          type="button"
          onClick={() => useUiStore.getState().openAiModal(feature.id)}
          style={{ border: `1px solid ${uiPalette.terracotta}`, color: uiPalette.terracotta, background: 'transparent', borderRadius: 4, padding: '3px 10px', fontSize: 11.5, letterSpacing: '0.04em', cursor: 'pointer' }}
        >
          {feature.button}
        </button>
        {status && <span style={{ fontSize: 11, fontStyle: 'italic', color: stateColors.success }}>{status}</span>}
      </div>
    </div>
  )
}

function ServiceAddress() {
  const [address, setAddress] = useState('')
  const [failure, setFailure] = useState<string | null>(null)
  useEffect(() => {
    let live = true
    readAssistantAddress().then(
      (stored) => live && setAddress((typed) => typed || stored),
      () => live && setFailure('The Folivri service address could not be read.'),
    )
    return () => {
      live = false
    }
  }, [])
  const check = assistantEndpoint(address)
  const problem = 'error' in check && check.error !== messages.noAddress ? check.error : failure
  return (
    <div style={{ marginTop: 18 }}>
      <FieldLabel text="Service address" />
      <PanelTextInput
        value={address}
        ariaLabel="Folivri service address"
        placeholder="https://…"
        onChange={(text) => {
          setAddress(text)
          const trimmed = text.trim()
          // Only an address the service can be reached at is kept; an empty one forgets it.
          if (trimmed && 'error' in assistantEndpoint(trimmed)) return
          writeAssistantAddress(trimmed).then(
            () => setFailure(null),
            (error: unknown) => setFailure(typeof error === 'string' ? error : 'The Folivri service address could not be saved.'),
          )
        }}
      />
      {!address.trim() && <div style={{ fontSize: 11.5, color: uiPalette.muted, marginTop: 4 }}>Folivri needs its service address before it can write.</div>}
      {problem && <div style={{ fontSize: 11.5, color: stateColors.error, marginTop: 4 }}>{problem}</div>}
    </div>
  )
}

export function AssistantTab() {
  const metadata = useProjectStore((s) => s.metadata)
  const poweredBy = loadServiceSettings().assistantPoweredBy.trim()
  return (
    <div data-testid="assistant-tab">
      {/* The panel's section heading, here in the case it is written in. */}
      <div style={{ fontSize: 11, letterSpacing: '0.14em', color: uiPalette.muted, margin: '4px 0 10px' }}>Folivri Assistant</div>
      {poweredBy && <div style={{ fontSize: 11, fontStyle: 'italic', color: uiPalette.muted, marginTop: -6, marginBottom: 10 }}>{poweredBy}</div>}
      <div style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
        {assistantFeatures.map((f) => (
          <FeatureCard key={f.id} feature={f} status={featureStatus(f.id, metadata)} />
        ))}
      </div>
      <ServiceAddress />
    </div>
  )
}
