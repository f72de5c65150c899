#pragma once

#include "core/metier/records.h"
#include "support/timeutil.h"

// The built-in sample tickets that the test prints use.
namespace testticket {

// The sample point of sale, client and payment, without articles.
metier::Ticket FixedRecord();

// The four-article sample of a test print, dated now.
metier::Ticket SampleTicket(bool isRemisePourcent, const support::Time& now);

// The fifty-article sample that tries page breaks.
metier::Ticket VeryLongSample();

}  // namespace testticket
