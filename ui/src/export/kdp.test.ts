import { describe, expect, it } from 'vitest'
import cases from '../../../tests/fixtures/kdp-rules.json'
import type { InteriorColor } from '../model/types'
import {
  a4StdColorIssue,
  insideMarginFor,
  nearCapIssue,
  pageRangeIssue,
  profileBand,
  profileForTrim,
  trimSizes,
  validateKdpTables,
} from './kdp'
import type { KdpPageCountProfiles } from './kdp'

const colour = (c: { color: string }) => c.color as InteriorColor
const thrown = (f: () => unknown): string => {
  try {
    f()
  } catch (e) {
    return (e as Error).message
  }
  return ''
}

// The same cases the back end's tests read.
describe('KDP rules, shared cases', () => {
  it('trim profiles', () => {
    for (const c of cases.profileForTrim) {
      if ('error' in c) expect(thrown(() => profileForTrim(c.trim)), c.trim).toBe(c.error)
      else expect(profileForTrim(c.trim), c.trim).toBe(c.letter)
    }
  })

  it('profile bands', () => {
    for (const c of cases.profileBand) {
      if ('error' in c) expect(thrown(() => profileBand(c.letter, colour(c)))).toBe(c.error)
      else expect(profileBand(c.letter, colour(c))).toEqual({ min: c.min, max: c.max })
    }
  })

  it('A4 colour, page range and near-cap issues', () => {
    for (const c of cases.a4StdColor) {
      expect(a4StdColorIssue(c.letter, colour(c))).toEqual('error' in c ? { kind: 'error', text: c.error } : null)
    }
    for (const c of cases.pageRange) {
      expect(pageRangeIssue(c.letter, colour(c), c.pages), JSON.stringify(c)).toEqual(
        'error' in c ? { kind: 'error', text: c.error } : null,
      )
    }
    for (const c of cases.nearCap) {
      expect(nearCapIssue(c.letter, colour(c), c.pages), JSON.stringify(c)).toEqual(
        'warning' in c ? { kind: 'warning', text: c.warning } : null,
      )
    }
  })

  it('inside margins', () => {
    for (const c of cases.insideMargin) {
      if ('error' in c) expect(thrown(() => insideMarginFor(c.pages))).toBe(c.error)
      else expect(insideMarginFor(c.pages)).toBe(c.margin)
    }
  })
})

describe('KDP tables', () => {
  it('holds the sixteen trims in table order with their labels', () => {
    expect(trimSizes).toHaveLength(16)
    expect(trimSizes[4]).toEqual({ id: '6x9', label: '6 × 9"', widthIn: 6, heightIn: 9, pageCountProfile: 'A' })
    expect(trimSizes[15].id).toBe('8.27x11.69')
  })

  it('refuses broken tables at load with the configuration messages', () => {
    const good = { marginStepFunction: [{ minPages: 1, maxPages: 2, insideMarginIn: 1 }], profiles: { A: {}, B: {}, C: {}, D: {} } }
    const missing = { ...good, profiles: { A: {}, B: {}, D: {} } } as unknown as KdpPageCountProfiles
    expect(thrown(() => validateKdpTables(trimSizes, missing))).toBe(
      "Folivra configuration error: data/kdp-page-count-profiles.json is missing profile 'C'",
    )
    expect(thrown(() => validateKdpTables(trimSizes, { ...good, marginStepFunction: [] } as KdpPageCountProfiles))).toBe(
      'Folivra configuration error: marginStepFunction is empty',
    )
    const trims = [{ id: 'x', label: 'x', widthIn: 1, heightIn: 1, pageCountProfile: 'Q' }]
    expect(thrown(() => validateKdpTables(trims, good as KdpPageCountProfiles))).toBe(
      "Folivra configuration error: trim 'x' has unknown pageCountProfile 'Q' (expected one of A, B, C, D)",
    )
    expect(() => validateKdpTables()).not.toThrow()
  })
})
