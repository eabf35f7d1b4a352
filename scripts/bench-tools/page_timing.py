"""Times loads of the settings page in headless Chromium for scripts/bench:
first contentful paint, and the moment every section shows its data (the
page's performance mark "tallowcast:shown"), each load with an empty cache,
and what the load transferred. Prints one line per load: "fcp_ms shown_ms
last_answer_ms first_request_ms last_request_ms page_bytes page_body_bytes
catalogue_bytes": the third to fifth when the last data answer arrived and
the first and the last data request left, then the bytes transferred for
the page's own files (headers and bodies as they came, and the bodies
alone) and for its catalogues.

Usage: page_timing.py PAGE_URL SESSION_ID LOADS
"""
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

PAGE_URL, SID, LOADS = sys.argv[1], sys.argv[2], int(sys.argv[3])
FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--disable-extensions', '--lang=en-US']
FIGURES = '''
const at = (name) => performance.getEntriesByName(name)[0];
const resources = performance.getEntriesByType('resource');
const answers = resources.filter((r) => r.name.includes('/cgi-bin/'));
const files = [...performance.getEntriesByType('navigation'), ...resources.filter((r) => !answers.includes(r))];
const bytes = (list, size = 'transferSize') => list.reduce((sum, r) => sum + r[size], 0);
const catalogues = files.filter((r) => r.name.includes('/i18n/'));
const own = files.filter((r) => !catalogues.includes(r));
return [at('first-contentful-paint').startTime, at('tallowcast:shown').startTime,
        Math.max(...answers.map((r) => r.responseEnd)), Math.min(...answers.map((r) => r.startTime)),
        Math.max(...answers.map((r) => r.startTime)),
        bytes(own), bytes(own, 'encodedBodySize'), bytes(catalogues)];
'''


def main():
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    for flag in FLAGS:
        options.add_argument(flag)
    profile = tempfile.TemporaryDirectory(prefix='tallowcast-bench-chromium-')
    options.add_argument(f'--user-data-dir={profile.name}')
    options.add_argument('--window-size=1280,900')
    service = Service('/usr/bin/chromedriver')
    driver = webdriver.Chrome(service=service, options=options)
    try:
        cdp = driver.execute_cdp_cmd
        cdp('Network.enable', {})
        cdp('Network.setCacheDisabled', {'cacheDisabled': True})
        host = PAGE_URL.split('//')[1].split(':')[0]
        cdp('Network.setCookie', {'name': 'NAS_SID', 'value': SID, 'domain': host, 'path': '/',
                                  'httpOnly': True, 'sameSite': 'Strict'})
        # One load first, so that the browser itself has started up.
        for load in range(LOADS + 1):
            driver.get('about:blank')
            driver.get(PAGE_URL)
            WebDriverWait(driver, 30, poll_frequency=0.05).until(lambda d: d.execute_script(
                "return performance.getEntriesByName('tallowcast:shown').length === 1 && "
                "performance.getEntriesByName('first-contentful-paint').length === 1"))
            figures = driver.execute_script(FIGURES)
            if load > 0:
                print(' '.join(f'{figure:.1f}' for figure in figures), flush=True)
    finally:
        driver.quit()
        service.stop()
        profile.cleanup()


if __name__ == '__main__':
    main()
