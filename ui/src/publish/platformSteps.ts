import type { PublishTab } from '../stores/uiStore'
import type { PlatformSites } from '../settings/serviceSettings'

// The step-by-step upload guide of each platform tab. "{site}" stands for the platform's
// address, which is a setting.
const stepTemplates: Readonly<Partial<Record<PublishTab, readonly string[]>>> = {
  'kdp-ebook': [
    'Go to {site} and sign in (or create an account).',
    'Click "+ Create" → "Kindle eBook".',
    'Fill in the Book Details page — copy each field from above.',
    'On the Content page, click "Upload eBook manuscript" and select your .epub file.',
    "Upload your cover image (or use KDP's Cover Creator).",
    'Click "Save and Continue" to the Pricing page.',
    'Set your price, choose your royalty plan, and select territories.',
    'Click "Publish Your Kindle eBook".',
    'Your book will be live within 24–72 hours — Amazon will email you.',
  ],
  'kdp-paperback': [
    'Go to {site} → your bookshelf.',
    'Find your eBook listing → click "Create Paperback" (or click "+ Create" → "Paperback").',
    'Fill in the same Book Details (metadata should match your eBook).',
    'On the Content page, select your trim size, paper color, and bleed setting.',
    'Upload your print-ready PDF manuscript.',
    'Upload your full wraparound cover PDF.',
    "Use KDP's Previewer to check for margin and content issues.",
    'Set your paperback price (must cover printing cost).',
    'Click "Publish Your Paperback".',
  ],
  d2d: [
    'Go to {site} and create an account.',
    'Click "My Books" → "Add New Book".',
    'Fill in the book details — copy each field from above.',
    'Upload your .epub file (use the D2D export variant).',
    'Upload your front cover image.',
    'Select which retailers to distribute to.',
    'Set your price (you can set different prices per retailer).',
    'Click "Publish".',
    'D2D distributes to your selected retailers within 1–2 weeks.',
  ],
  ingramspark: [
    'Go to {site} and create a publisher account.',
    'Click "Add a New Title".',
    'Enter your book details and ISBNs.',
    'Select your print specifications (trim, paper, binding, laminate).',
    'Upload your print-ready interior PDF.',
    'Upload your CMYK cover PDF (must include spine and back).',
    'Set your retail price and wholesale discount.',
    "Review IngramSpark's proof (digital or physical proof copy).",
    'Approve and publish — available to bookstores within 6–8 weeks.',
  ],
  goodreads: [
    "Create a Goodreads account if you don't have one.",
    'Go to {site}/author/program to become a Goodreads Author.',
    'Once approved, click "Add a Book" on your Author Dashboard.',
    'Enter your book details — copy each field from above.',
    'Upload your cover image.',
    'Add genre tags (called "shelves" on Goodreads).',
    'Write a "From the Author" section — use your back cover blurb.',
    'Share your Goodreads book link on social media to collect early reviews.',
  ],
}

const siteOfTab: Readonly<Record<PublishTab, keyof PlatformSites>> = {
  'kdp-ebook': 'kdp',
  'kdp-paperback': 'kdp',
  d2d: 'd2d',
  ingramspark: 'ingramspark',
  goodreads: 'goodreads',
}

// The steps of a tab with its site filled in; none for a tab without a guide.
export function platformSteps(tab: string, sites: PlatformSites): string[] {
  const steps = stepTemplates[tab as PublishTab]
  if (!steps) return []
  const site = sites[siteOfTab[tab as PublishTab]]
  return steps.map((s) => s.replace('{site}', site))
}

export const languageNames: Readonly<Record<string, string>> = {
  'en-US': 'English',
  'en-GB': 'English',
  en: 'English',
  es: 'Spanish',
  fr: 'French',
  de: 'German',
  it: 'Italian',
  pt: 'Portuguese',
  ja: 'Japanese',
  zh: 'Chinese',
  ko: 'Korean',
  hi: 'Hindi',
  ar: 'Arabic',
}

export function languageName(code: string | null | undefined): string {
  if (!code) return ''
  if (Object.hasOwn(languageNames, code)) return languageNames[code]
  const base = code.split('-')[0]
  if (Object.hasOwn(languageNames, base)) return languageNames[base]
  return code
}
