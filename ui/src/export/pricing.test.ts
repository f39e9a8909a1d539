import { describe, expect, it } from 'vitest'
import {
  fullCoverHeight,
  fullCoverWidth,
  genrePriceRange,
  inchesToCm,
  isLargeTrim,
  kdpEbookRoyalty,
  minimumListPrice,
  paperbackRoyalty,
  printingCost,
  spineWidth,
  trimById,
} from './pricing'

describe('publishing arithmetic', () => {
  it('eBook royalty tiers', () => {
    expect(kdpEbookRoyalty(2.99).tier).toBe('70%')
    expect(kdpEbookRoyalty(9.99).tier).toBe('70%')
    expect(kdpEbookRoyalty(2.98)).toEqual({ tier: '35%', deliveryCost: null, netPerSale: 2.98 * 0.35 })
    expect(kdpEbookRoyalty(10).tier).toBe('35%')
    const r = kdpEbookRoyalty(4.99)
    expect(r.deliveryCost).toBeCloseTo(0.06, 12)
    expect(r.netPerSale).toBeCloseTo(3.433, 12)
    expect(kdpEbookRoyalty(-5)).toEqual({ tier: '35%', deliveryCost: null, netPerSale: 0 })
    expect(kdpEbookRoyalty(3, -2).deliveryCost).toBe(0)
  })

  it('printing cost, minimum price and paperback royalty', () => {
    const bw = (pageCount: number, w = 6, h = 9) => printingCost({ pageCount, trimWidthIn: w, trimHeightIn: h, colorMode: 'bw' })
    expect(bw(108)).toBe(2.3)
    expect(bw(109)).toBeCloseTo(2.308, 12)
    expect(bw(100, 8.5, 11)).toBeCloseTo(2.8, 12)
    expect(bw(-3)).toBe(2.3)
    expect(printingCost({ pageCount: 100, trimWidthIn: 8.5, trimHeightIn: 11, colorMode: 'standard-color' })).toBeCloseTo(3.4, 12)
    expect(printingCost({ pageCount: 100, trimWidthIn: 6, trimHeightIn: 9, colorMode: 'premium-color' })).toBeCloseTo(7.85, 12)
    expect(isLargeTrim(6.12, 9)).toBe(false)
    expect(isLargeTrim(6.14, 9.21)).toBe(true)
    for (const cost of [2.3, 2.308, 3.4, 7.85]) expect(paperbackRoyalty(minimumListPrice(cost), cost)).toBe(0)
    expect(paperbackRoyalty(1, 2.3)).toBe(0)
    expect(paperbackRoyalty(14.99, 2.3)).toBeCloseTo(6.694, 12)
  })

  it('spine and full cover', () => {
    expect(spineWidth(300, 'white')).toBe(0.6756)
    expect(spineWidth(300, 'cream')).toBe(0.75)
    expect(fullCoverWidth(6, spineWidth(300, 'white'))).toBeCloseTo(12.9256, 12)
    expect(fullCoverHeight(9)).toBe(9.25)
    expect(inchesToCm(1)).toBe(2.54)
  })

  it('genre ranges and trims by id', () => {
    expect(genrePriceRange('memoir')).toEqual({ low: 4.99, high: 7.99 })
    expect(genrePriceRange('cookbook')).toBeNull()
    expect(genrePriceRange(null)).toBeNull()
    expect(genrePriceRange('toString')).toBeNull()
    expect(trimById['6.14x9.21']).toEqual({ id: '6.14x9.21', label: '6.14 × 9.21"', widthIn: 6.14, heightIn: 9.21 })
  })
})
