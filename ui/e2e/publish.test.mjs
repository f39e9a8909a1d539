// End to end: the publishing helper's checklist and fix links, and a book description written
// by the assistant, in headless Chromium against `folivra --serve --test-control`. The assistant
// service is the local stand-in; requests reach it through the back end, as the page's
// content-security policy allows only its own origin.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import path from 'node:path'
import { artefactDir, endSession, startSession, until } from './harness.mjs'
import { startStandIn } from '../tools/assistant-standin.mjs'

const out = artefactDir()
let session, page, standIn

before(async () => {
  standIn = await startStandIn()
  session = await startSession()
  page = session.page
})

after(async () => {
  await endSession(session)
  await standIn?.close()
})

const checklist = () => page.getByTestId('publish-checklist')
const openPublish = async () => {
  await page.getByRole('button', { name: 'Publish', exact: true }).click()
  await page.getByTestId('publish-dialog').waitFor()
}

test('the checklist blocks a book without an author, and its fix opens the Metadata tab', async () => {
  await page.keyboard.press('Control+n')
  await page.getByTestId('editor-screen').waitFor()
  await openPublish()
  await checklist().getByText('Before you upload').waitFor()
  await checklist().getByText('Fix the issues above to see upload fields.').waitFor()
  assert.equal(await page.getByTestId('page-kdp-ebook').count(), 0)
  await page.screenshot({ path: path.join(out, 'publish-checklist-errors.png') })

  await page.getByTestId('issue-no-author').getByRole('button', { name: 'Fix →' }).click()
  await page.getByTestId('publish-dialog').waitFor({ state: 'detached' })
  await page.getByTestId('metadata-tab').waitFor()
  await page.getByLabel('Title', { exact: true }).fill('The Keeper')
  await page.getByLabel('Author', { exact: true }).fill('Ada Quill')
})

test('with the errors fixed the page follows the warnings, and the export fix opens the export dialog', async () => {
  await openPublish()
  await checklist().getByText('Recommended before uploading').waitFor()
  const warnings = await checklist().locator('[data-testid^="issue-"]').evaluateAll((rows) => rows.map((r) => r.dataset.testid))
  assert.deepEqual(warnings, ['issue-no-description', 'issue-no-cover', 'issue-few-keywords', 'issue-no-categories', 'issue-no-export'])
  await page.getByTestId('page-kdp-ebook').waitFor()
  await page.getByText('Author — Last Name').waitFor()
  await page.screenshot({ path: path.join(out, 'publish-kdp-ebook.png') })

  await page.getByRole('tab', { name: 'KDP Paperback' }).click()
  await page.getByTestId('page-kdp-paperback').waitFor()
  assert.match(await page.getByTestId('spine-line').innerText(), /Spine width: 0\.0023" \(based on 1 pages, white paper\)/)
  await page.getByTestId('page-kdp-paperback').getByRole('button', { name: 'Cream' }).click()
  assert.match(await page.getByTestId('spine-line').innerText(), /0\.0025" \(based on 1 pages, cream paper\)/)
  await page.screenshot({ path: path.join(out, 'publish-kdp-paperback.png') })

  await page.getByTestId('issue-no-export').getByRole('button', { name: 'Fix →' }).click()
  await page.getByTestId('export-dialog').waitFor()
  await page.screenshot({ path: path.join(out, 'publish-fix-export.png') })
  await page.keyboard.press('Escape')
  await page.getByTestId('export-dialog').waitFor({ state: 'detached' })
})

test('the assistant writes a description through the back end, with a working "Try Again"', async () => {
  await page.getByRole('button', { name: 'Folivri', exact: true }).click()
  await page.getByTestId('assistant-tab').waitFor()
  await page.getByText('Folivri needs its service address before it can write.').waitFor()
  await page.getByLabel('Folivri service address').fill('http://assistant.example.com')
  await page.getByText('must use HTTPS').waitFor()
  await page.getByLabel('Folivri service address').fill(standIn.url)
  // The author agrees to the address with the code Folivra shows outside the page (here, to the
  // test control); nothing is sent before that.
  const tab = page.getByTestId('assistant-tab')
  await tab.getByRole('button', { name: 'Confirm this address' }).click()
  const shown = await until(async () => {
    const code = (await session.app.control('GET', '/test/state')).assistantCode
    return code && code.address === standIn.url ? code.code : null
  }, { what: 'the confirmation code', timeout: 30000 })
  await page.getByLabel('Confirmation code').fill(shown)
  await tab.getByRole('button', { name: 'Confirm', exact: true }).click()
  await page.getByText('Folivra may send your book’s text to this address.').waitFor()

  standIn.setMode('rate-limit')
  await page.getByTestId('assistant-card-description').getByRole('button', { name: 'Generate' }).click()
  const dialog = page.getByTestId('ai-description')
  await dialog.getByRole('button', { name: 'Generate Description' }).click()
  await dialog.getByText('Your manuscript is very short (0 words).').waitFor()
  await dialog.getByRole('button', { name: 'Generate Anyway' }).click()
  await dialog.getByText('Too many requests. Please wait a moment and try again.').waitFor()
  await page.screenshot({ path: path.join(out, 'assistant-error.png') })

  standIn.setMode('ok')
  await dialog.getByRole('button', { name: 'Try Again' }).click()
  const result = dialog.getByTestId('description-result')
  await result.waitFor()
  assert.equal(
    await result.innerHTML(),
    '<p><b>Some doors should stay closed.</b></p><p>When the tide turns</p><p>Eleven winters of silence end with a letter. <i>Then another.</i></p>',
  )
  await page.screenshot({ path: path.join(out, 'assistant-description.png') })
  const requests = standIn.requests()
  assert.equal(requests.length, 2)
  assert.deepEqual(
    requests.map((r) => [r.feature, r.maxTokens, r.contentType]),
    [
      ['description', 2048, 'application/json'],
      ['description', 2048, 'application/json'],
    ],
  )
  assert.match(requests[1].userMessage, /^The author has written the following book:\nTitle: The Keeper\nGenre: Not specified\nAuthor: Ada Quill\n/)

  await dialog.getByRole('button', { name: 'Save & Close' }).click()
  await dialog.getByRole('button', { name: 'Saved ✓' }).waitFor()
  await dialog.waitFor({ state: 'detached' })
  await page.getByTestId('assistant-card-description').getByText(/✓ Saved · \d+ characters/).waitFor()
  await page.screenshot({ path: path.join(out, 'assistant-tab.png') })
})

test('the saved description shows on the KDP page and clears its warning', async () => {
  await openPublish()
  await page.getByRole('tab', { name: 'KDP eBook' }).click()
  await page.getByTestId('page-kdp-ebook').waitFor()
  assert.equal(await page.getByTestId('issue-no-description').count(), 0)
  const box = page.getByTestId('kdp-description')
  assert.equal(await box.locator('script, h2').count(), 0)
  assert.match(await box.innerText(), /Some doors should stay closed\./)
  await box.scrollIntoViewIfNeeded()
  await page.screenshot({ path: path.join(out, 'publish-kdp-description.png') })
  assert.deepEqual(session.pageErrors, [])
})
