import { beforeEach, describe, expect, it, vi } from 'vitest'

const bridge = vi.hoisted(() => ({ invoke: vi.fn() }))
vi.mock('../bridge', () => bridge)

import { LEAVE_DRAFT_KEY, LEAVE_OUTCOME_KEY, reportLeftChanges } from './leftChanges'
import { restoreKeptState } from '../settings/keptState'
import { resetUiStore, useUiStore } from '../stores/uiStore'

const told = () => useUiStore.getState().toast?.message ?? ''

const doc = (text: string) => JSON.stringify({ chapters: [{ id: 'c1', title: 'One', content: `<p>${text}</p>` }] })
// The commands asked, the back end's kept state (written a moment later) aside.
const names = () => bridge.invoke.mock.calls.map((c) => c[0]).filter((n) => n !== 'set_ui_state')

// What an earlier version kept in the page as a page went.
function keepLeaveDraft(path: string, title: string, data: string): string {
  const id = 'old-page'
  localStorage.setItem(LEAVE_DRAFT_KEY, JSON.stringify({ id, path, title, data }))
  return id
}

beforeEach(() => {
  localStorage.clear()
  bridge.invoke.mockReset()
  resetUiStore()
})

describe('changes a closing page left behind', () => {
  it('names the copy of a leaving save with no draft in the page', async () => {
    localStorage.setItem(LEAVE_OUTCOME_KEY, JSON.stringify({ id: 'p1', path: '/b/Salt.bookproject', copy: '/b/Salt (unsaved changes x).bookproject' }))
    await reportLeftChanges()
    expect(told()).toContain('“Salt (unsaved changes x).bookproject”')
    expect(names()).toEqual([])
  })

  it('names the copy the back end made when the file was saved elsewhere', async () => {
    const id = keepLeaveDraft('/b/Salt.bookproject', 'The Salt Road', doc('TYPED'))
    localStorage.setItem(LEAVE_OUTCOME_KEY, JSON.stringify({ id, path: '/b/Salt.bookproject', copy: '/b/Salt (unsaved changes 2026-12-17 14.05).bookproject' }))
    bridge.invoke.mockResolvedValue(null)
    await reportLeftChanges()
    expect(told()).toContain('“Salt (unsaved changes 2026-12-17 14.05).bookproject”')
    expect(told()).toContain('“The Salt Road”')
    expect(names()).toEqual([])
    expect(localStorage.getItem(LEAVE_DRAFT_KEY)).toBeNull()
    expect(localStorage.getItem(LEAVE_OUTCOME_KEY)).toBeNull()
  })

  it.each([
    ['whose save never arrived and that the file lacks', doc('old'), true],
    ['that the file already holds', doc('TYPED'), false],
  ])('writes a draft %s as a copy (%#)', async (_case, onDisk, copied) => {
    keepLeaveDraft('/b/Salt.bookproject', 'The Salt Road', doc('TYPED'))
    bridge.invoke.mockImplementation(async (name: string) => (name === 'load_project' ? onDisk : name === 'keep_unsaved_copy' ? '/b/Salt (unsaved changes x).bookproject' : null))
    await reportLeftChanges()
    expect(names().includes('keep_unsaved_copy')).toBe(copied)
    expect(told() !== '').toBe(copied)
    expect(localStorage.getItem(LEAVE_DRAFT_KEY)).toBeNull()
  })

  it('says nothing when the save of that very draft went through', async () => {
    const id = keepLeaveDraft('/b/Salt.bookproject', 'The Salt Road', doc('TYPED'))
    localStorage.setItem(LEAVE_OUTCOME_KEY, JSON.stringify({ id, saved: true }))
    bridge.invoke.mockResolvedValue(null)
    await reportLeftChanges()
    expect(names()).toEqual([])
    expect(told()).toBe('')
  })
})

describe('kept state', () => {
  it('brings the back end\'s texts into the page and hands up what only the page has', async () => {
    localStorage.setItem('folivra_writing_log', '[1]')
    localStorage.setItem('folivra_recent_projects', '[old]')
    bridge.invoke.mockImplementation(async (name: string) => (name === 'get_ui_state' ? { folivra_recent_projects: '[kept]' } : null))
    await restoreKeptState()
    expect(localStorage.getItem('folivra_recent_projects')).toBe('[kept]')
    await vi.waitFor(() => expect(bridge.invoke).toHaveBeenCalledWith('set_ui_state', { key: 'folivra_writing_log', value: '[1]' }))
  })
})
