// The side panel's assistant tab: the four features as cards with what each has saved, and the
// address of the assistant service.
import { useEffect, useState } from 'react'
import { FieldLabel, PanelTextInput } from '../panels/widgets'
import { useProjectStore } from '../stores/projectStore'
import { useUiStore } from '../stores/uiStore'
import { fonts, uiPalette } from '../styles/palette'
import { loadServiceSettings } from '../settings/serviceSettings'
import { stateColors } from '../publish/rows'
import { listen } from '../bridge'
import {
  ASSISTANT_CONFIRMATION_EVENT,
  type AddressConfirmation,
  assistantEndpoint,
  confirmAssistantAddress,
  messages,
  readAssistantAddress,
  writeAssistantAddress,
} from './client'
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

const codePlaces: Record<string, string> = {
  window: 'in the box Folivra shows in its window',
  terminal: 'in the terminal that started Folivra',
  test: 'by the test control',
}

function errorText(error: unknown, fallback: string): string {
  return typeof error === 'string' ? error : error instanceof Error ? error.message : fallback
}

// The author agrees to an address by typing the code Folivra shows outside the page: a script
// in the page can store an address, but cannot read the code.
function AddressAgreement({ address }: { address: string }) {
  const [shownIn, setShownIn] = useState<string | null>(null)
  const [confirmed, setConfirmed] = useState(false)
  const [code, setCode] = useState('')
  const [failure, setFailure] = useState<string | null>(null)
  useEffect(() => {
    setShownIn(null)
    setConfirmed(false)
    setCode('')
    setFailure(null)
    let stop: (() => void) | null = null
    let live = true
    // A request to an address not yet agreed to waits; the back end asks for the code here.
    listen(ASSISTANT_CONFIRMATION_EVENT, (payload) => {
      const asked = payload as { address?: unknown; codeShownIn?: unknown } | null
      if (asked && asked.address === address && typeof asked.codeShownIn === 'string') setShownIn(asked.codeShownIn)
    })
      .then((s) => (live ? (stop = s) : s()))
      .catch(() => undefined)
    return () => {
      live = false
      stop?.()
    }
  }, [address])
  const answer = (result: AddressConfirmation) => {
    setFailure(null)
    if (result.confirmed) {
      setConfirmed(true)
      setShownIn(null)
    } else if (result.codeShownIn) {
      setShownIn(result.codeShownIn)
    }
  }
  if (confirmed) {
    return <div style={{ fontSize: 11.5, color: stateColors.success, marginTop: 4 }}>Folivra may send your book’s text to this address.</div>
  }
  return (
    <div style={{ marginTop: 6 }}>
      {shownIn === null ? (
        <button
          type="button"
          onClick={() => confirmAssistantAddress(address).then(answer, (e: unknown) => setFailure(errorText(e, 'The address could not be confirmed.')))}
          style={{ border: `1px solid ${uiPalette.terracotta}`, color: uiPalette.terracotta, background: 'transparent', borderRadius: 4, padding: '3px 10px', fontSize: 11.5, cursor: 'pointer' }}
        >
          Confirm this address
        </button>
      ) : (
        <div>
          <div style={{ fontSize: 11.5, color: uiPalette.inkMid, marginBottom: 4 }}>
            Enter the code shown {codePlaces[shownIn] ?? 'outside this page'} to let Folivra send your book’s text to {address}.
          </div>
          <PanelTextInput value={code} ariaLabel="Confirmation code" placeholder="000000" onChange={setCode} />
          <button
            type="button"
            disabled={!code.trim()}
            onClick={() =>
              confirmAssistantAddress(address, code.trim()).then(answer, (e: unknown) => setFailure(errorText(e, 'The address could not be confirmed.')))
            }
            style={{ marginTop: 4, border: `1px solid ${uiPalette.terracotta}`, color: uiPalette.terracotta, background: 'transparent', borderRadius: 4, padding: '3px 10px', fontSize: 11.5, cursor: 'pointer' }}
          >
            Confirm
          </button>
        </div>
      )}
      {failure && <div style={{ fontSize: 11.5, color: stateColors.error, marginTop: 4 }}>{failure}</div>}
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
      {address.trim() && !('error' in check) && <AddressAgreement address={address.trim()} />}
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
