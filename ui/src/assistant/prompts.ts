// What each assistant feature asks the service: system prompts, user messages and the choices
// the dialogs offer.

export const kRetryJsonSentence =
  'Your previous response was not valid JSON. Respond with ONLY the JSON object, no markdown fences, no preamble.'

export const kShortManuscriptWords = 5000

// ---- Description -----------------------------------------------------------------------------

export type DescriptionTone = 'compelling' | 'literary' | 'informative' | 'playful'
export type DescriptionLength = 'short' | 'medium' | 'long'

export const descriptionTones: readonly { id: DescriptionTone; label: string; blurb: string; bestFor: string }[] = [
  { id: 'compelling', label: 'Compelling', blurb: 'Dramatic hooks, urgency, emotional pull', bestFor: 'Best for thrillers, romance' },
  { id: 'literary', label: 'Literary', blurb: 'Elegant, understated, themes and craft', bestFor: 'Best for literary fiction, memoir' },
  { id: 'informative', label: 'Informative', blurb: 'Clear value proposition, what the reader learns', bestFor: 'Best for nonfiction, self-help' },
  { id: 'playful', label: 'Playful', blurb: 'Light, witty, fun energy', bestFor: "Best for humor, children's, cozy mystery" },
]

export const descriptionLengths: readonly { id: DescriptionLength; label: string; words: number; charLimit: number }[] = [
  { id: 'short', label: 'Short (~150 words)', words: 150, charLimit: 1500 },
  { id: 'medium', label: 'Medium (~250 words)', words: 250, charLimit: 2500 },
  { id: 'long', label: 'Long (~400 words)', words: 400, charLimit: 4000 },
]

const toneOfGenre: Readonly<Record<string, DescriptionTone>> = {
  'thriller-mystery': 'compelling',
  romance: 'compelling',
  'sci-fi-fantasy': 'compelling',
  'literary-fiction': 'literary',
  memoir: 'literary',
  poetry: 'literary',
  'self-help-business': 'informative',
  'academic-nonfiction': 'informative',
  childrens: 'playful',
}

export function defaultToneForGenre(genre: string | null | undefined): DescriptionTone {
  return genre && Object.hasOwn(toneOfGenre, genre) ? toneOfGenre[genre] : 'compelling'
}

export const kDescriptionLimit = 4000

export const descriptionSystemPrompt =
  "You are a professional book marketing copywriter who specializes in Amazon KDP product descriptions. You've written descriptions for hundreds of bestselling books."

export const descriptionShortenSystemPrompt = 'You shorten book descriptions for Amazon KDP. Output ONLY the shortened HTML, no preamble.'

export const descriptionShortenMessage = (html: string): string =>
  'Shorten this book description to under 3,800 characters while keeping the most compelling elements. Keep the same HTML formatting (use only <b>, <i>, <em>, <strong>, <br>, <p>). Output ONLY the shortened HTML.\n\n' +
  html

export function descriptionPrompt(
  title: string,
  author: string,
  genre: string | null | undefined,
  manuscript: string,
  tone: DescriptionTone,
  words: number,
  charLimit: number,
): string {
  const size = words <= 150 ? 'short' : words <= 250 ? 'medium' : 'long'
  return [
    'The author has written the following book:',
    `Title: ${title}`,
    `Genre: ${genre || 'Not specified'}`,
    `Author: ${author}`,
    '',
    'Here is the manuscript:',
    manuscript,
    '',
    `Write a ${size} book description (~${words} words) in a ${tone} tone. The description should:`,
    '1. Open with a hook that grabs the reader in the first sentence',
    '2. Introduce the core conflict or premise without major spoilers',
    '3. Build emotional investment in the protagonist or key ideas',
    '4. End with a line that compels the reader to buy immediately',
    '5. Use HTML formatting: <b> for bold emphasis on key phrases, <br><br> for paragraph breaks, <i> for italic where appropriate',
    '6. Do NOT include the book title or author name — Amazon displays those separately',
    '7. Do NOT use phrases like "In this book" or "This novel tells the story of" — they are clichéd',
    '8. Do NOT use "Dear reader" or directly address the reader',
    `9. Keep under ${charLimit} characters total`,
    '',
    'Output ONLY the description HTML. No preamble, no explanation, no markdown.',
  ].join('\n')
}

// ---- Blurb -----------------------------------------------------------------------------------

export const kBlurbMaxWords = 150

export const blurbSystemPrompt =
  'You are a professional book cover copywriter. You write the text that goes on the back cover of physical books. Your blurbs are tight, punchy, and make readers pick the book up.'

export const blurbShortenSystemPrompt = 'You trim back-cover blurbs. Plain text only — no HTML, no quotes, no preamble.'

export const blurbShortenMessage = (blurb: string): string =>
  'Shorten this back cover blurb to under 140 words while keeping the most compelling hook and ending. Plain text only.\n\n' + blurb

export function blurbPrompt(title: string, author: string, genre: string | null | undefined, description: string, sample: string): string {
  return [
    'The author has written:',
    `Title: ${title}`,
    `Genre: ${genre || 'Not specified'}`,
    `Author: ${author}`,
    '',
    'Amazon description (if available):',
    description.trim() ? description : 'Not yet written.',
    '',
    'Here is the beginning of the manuscript (first 15,000 words):',
    sample,
    '',
    'Write a back cover blurb that:',
    '1. Is 100-150 words maximum — back covers have very limited space',
    '2. Opens with the most compelling hook possible — one sentence that stops someone browsing in a bookshop',
    '3. Sets up the core conflict or premise in 2-3 sentences',
    '4. Ends with a question or cliffhanger that makes the reader open the book',
    '5. Does NOT include the book title, author name, or "about the author" — those go in separate areas on the cover',
    '6. Does NOT use "In this book..." or similar clichés',
    '7. Uses plain text with paragraph breaks — no HTML, no bold, no italic',
    '8. For nonfiction: focus on the transformation the reader will experience',
    '9. For memoir: focus on the emotional core and universal themes',
    '',
    'Output ONLY the blurb text. No preamble, no explanation, no labels, no quotation marks around the text.',
  ].join('\n')
}

// One quotation mark off each end, then trimmed: a mark before trailing white space stays.
export function cleanBlurbReply(content: string): string {
  let text = content
  if (text.startsWith('"') || text.startsWith("'")) text = text.slice(1)
  if (text.endsWith('"') || text.endsWith("'")) text = text.slice(0, -1)
  return text.trim()
}

export function countBlurbWords(text: string): number {
  const t = text.trim()
  return t ? t.split(/\s+/).length : 0
}

// ---- Keywords --------------------------------------------------------------------------------

export const keywordsSystemPrompt =
  'You are a KDP keyword and category optimization expert. You help self-published authors choose keywords and categories that maximize discoverability on Amazon.'

export function keywordsPrompt(
  title: string,
  author: string,
  genre: string | null | undefined,
  description: string,
  chapterTitles: readonly string[],
  sample: string,
): string {
  const criteria = (items: readonly string[]) => items.map((c) => `   - ${c}`)
  return [
    'Book details:',
    `Title: ${title}`,
    `Genre: ${genre || 'Not specified'}`,
    `Author: ${author}`,
    `Description: ${description.trim() ? description : 'Not yet written'}`,
    '',
    'Chapter titles:',
    chapterTitles.length > 0 ? chapterTitles.join('\n') : '(none)',
    '',
    'Manuscript sample (first 20,000 words):',
    sample,
    '',
    'Suggest:',
    '',
    '1. SEVEN Amazon KDP keywords. Each keyword can be up to 50 characters and can be a phrase. Choose keywords that:',
    ...criteria([
      'Readers actually search for on Amazon',
      'Have reasonable search volume',
      "Capture the book's themes, setting, mood, and comparable titles",
      'Include at least one comp-author keyword (e.g., "books like [Author Name]")',
      'Include at least one sub-genre keyword',
      'Do NOT repeat the book title or author name as a keyword',
      'Do NOT use extremely broad keywords like "fiction" or "book"',
    ]),
    '',
    '2. TWO BISAC category recommendations using official BISAC subject headings. Choose categories that:',
    ...criteria([
      'Accurately describe the content',
      'Have a realistic chance of ranking (not oversaturated)',
      'First = most accurate match, second = strategic crossover for additional visibility',
    ]),
    '',
    'Respond with ONLY this JSON, no other text:',
    '{',
    '  "keywords": [',
    ...Array.from({ length: 6 }, () => '    { "keyword": "...", "reasoning": "..." },'),
    '    { "keyword": "...", "reasoning": "..." }',
    '  ],',
    '  "categories": [',
    '    { "bisac": "FIC031000", "name": "FICTION / Thrillers / Suspense", "reasoning": "..." },',
    '    { "bisac": "...", "name": "...", "reasoning": "..." }',
    '  ]',
    '}',
  ].join('\n')
}

// ---- Review ----------------------------------------------------------------------------------

export interface ReviewCategoryChoice {
  label: string
  description: string
}

export const reviewCategories: readonly ReviewCategoryChoice[] = [
  { label: 'POV Consistency', description: 'Check for unintentional point-of-view shifts' },
  { label: 'Pacing', description: 'Identify sections that drag or rush' },
  { label: 'Dialogue', description: 'Assess whether characters have distinct voices' },
  { label: 'Timeline & Continuity', description: 'Flag potential timeline errors or contradictions' },
  { label: 'Opening Strength', description: "Evaluate the first chapter's hook" },
  { label: 'Ending Satisfaction', description: "Does the ending deliver on the book's promise?" },
  { label: 'Show vs Tell', description: 'Identify heavy exposition passages' },
  { label: 'Repetition', description: 'Flag overused words, phrases, or descriptions' },
]

export const nonfictionReviewCategories: readonly ReviewCategoryChoice[] = [
  { label: 'Argument Structure', description: 'Is the logic sound and well-supported?' },
  { label: 'Actionability', description: 'Are the takeaways clear and actionable?' },
  { label: 'Source Credibility', description: 'Are claims well-sourced?' },
]

export const nonfictionGenres: readonly string[] = ['self-help-business', 'academic-nonfiction']

export function offeredReviewCategories(genre: string | null | undefined): readonly ReviewCategoryChoice[] {
  return genre && nonfictionGenres.includes(genre) ? [...reviewCategories, ...nonfictionReviewCategories] : reviewCategories
}

export const reviewProgressLabels: readonly string[] = [
  'Examining narrative structure…',
  'Analyzing character development…',
  'Checking pacing and flow…',
  'Reviewing dialogue quality…',
  'Compiling feedback…',
]

export const reviewSystemPrompt = (genre: string | null | undefined): string =>
  `You are a professional developmental editor with 20 years of experience editing ${genre || 'general fiction'} books. You provide honest, constructive feedback that helps authors improve their manuscripts. You are kind but direct — you don't sugarcoat problems, but you always frame criticism as opportunities for improvement.`

export function reviewPrompt(title: string, genre: string | null | undefined, categories: readonly string[], manuscript: string): string {
  return [
    `Title: ${title}`,
    `Genre: ${genre || 'General fiction'}`,
    '',
    'The author wants feedback on these specific areas:',
    categories.join(', '),
    '',
    'Here is the complete manuscript:',
    '',
    manuscript,
    '',
    'Provide a manuscript review. For each requested category, give:',
    '1. A rating: "Strong", "Adequate", or "Needs Work"',
    '2. A 1-2 sentence summary of the category',
    '3. 2-4 specific observations that reference chapter names (use the exact chapter titles provided in the manuscript)',
    '4. For each observation, one actionable suggestion',
    '',
    'Also provide:',
    "- An overall impression (2-3 sentences summarizing the manuscript's key strengths and the most important areas for improvement)",
    '- The top 3 priorities the author should address first (ordered by impact)',
    '',
    'Be honest but kind. Acknowledge what works well.',
    '',
    'Respond with ONLY this JSON:',
    '{',
    '  "overall_impression": "...",',
    '  "top_three_priorities": ["...", "...", "..."],',
    '  "categories": [',
    '    {',
    '      "name": "POV Consistency",',
    '      "rating": "Strong",',
    '      "summary": "...",',
    '      "observations": [',
    '        {',
    '          "chapter": "Chapter 3",',
    '          "observation": "...",',
    '          "suggestion": "..."',
    '        }',
    '      ]',
    '    }',
    '  ]',
    '}',
  ].join('\n')
}
